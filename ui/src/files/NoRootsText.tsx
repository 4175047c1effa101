// What the tree shows for a thread without roots, or one whose development is gone.
import { translate } from '../i18n/translate';
import { EmptyText } from '../kit';

export function NoRootsText({ dangling }: { dangling: boolean }) {
  return <EmptyText>{dangling ? translate('thread.developmentGone') : translate('thread.noRootsMounted')}</EmptyText>;
}
