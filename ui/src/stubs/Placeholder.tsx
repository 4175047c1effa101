// What a screen of a subsystem that is not in this build shows in its place.
import type { ComponentType } from 'react';
import { translate } from '../i18n/translate';
import { EmptyText } from '../kit';

export function Placeholder({ name }: { name: string }) {
  return (
    <EmptyText className="stub" data-stub={name}>
      {translate('stub.notBuilt', { name })}
    </EmptyText>
  );
}

/** A component with the given props that shows only its placeholder. */
export function placeholderOf<P>(name: string): ComponentType<P> {
  function Stub() {
    return <Placeholder name={name} />;
  }
  Stub.displayName = name;
  return Stub;
}
