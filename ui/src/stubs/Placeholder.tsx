// What a screen of a subsystem that is not in this build shows in its place.
import type { ComponentType } from 'react';
import { translate } from '../i18n/translate';
import { Alert, EmptyText } from '../kit';

export function Placeholder({ name }: { name: string }) {
  return (
    <EmptyText className="stub" data-stub={name}>
      {translate('stub.notBuilt', { name })}
    </EmptyText>
  );
}

/**
 * A placeholder that still shows the failures its caller handed it, so that an action refused
 * by a subsystem that is not built is never taken for a success.
 */
export function placeholderShowing<P>(name: string, problems: (props: P) => (string | null | undefined)[]): ComponentType<P> {
  function Stub(props: P) {
    return (
      <>
        <Placeholder name={name} />
        {problems(props)
          .filter((text): text is string => typeof text === 'string' && text !== '')
          .map((text) => (
            <Alert key={text} tone="severe" selectable>
              {text}
            </Alert>
          ))}
      </>
    );
  }
  Stub.displayName = name;
  return Stub;
}

/** A component with the given props that shows only its placeholder. */
export function placeholderOf<P>(name: string): ComponentType<P> {
  return placeholderShowing<P>(name, () => []);
}
