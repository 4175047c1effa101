// What a thread without roots shows where its files or git state would be.
import { EmptyText } from '../kit';
import { translate } from '../i18n/translate';

export function NoRootsText({ dangling }: { dangling: boolean }) {
  return <EmptyText>{dangling ? translate('thread.developmentGone') : translate('thread.noRootsMounted')}</EmptyText>;
}
