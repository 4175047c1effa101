// Minimize, maximize or restore, and close: the window has no native frame to offer them.
import { IconButton } from '../kit';
import { translate } from '../i18n/translate';
import { closeWindow, minimizeWindow, toggleMaximizeWindow } from './windowCommands';
import { useWindowMaximized } from './useWindowMaximized';

// The shell reports nothing useful on failure and the user can retry: ignore it.
const quietly = (operation: () => Promise<unknown>) => () => {
  operation().catch(() => undefined);
};

export function WindowControls() {
  const maximized = useWindowMaximized();
  return (
    <div className="window-controls">
      <IconButton
        icon="minimize"
        size="sm"
        className="wctl"
        label={translate('window.minimize')}
        onClick={quietly(minimizeWindow)}
      />
      <IconButton
        icon={maximized ? 'restore' : 'maximize'}
        size="sm"
        className="wctl"
        label={maximized ? 'restaurar' : 'maximizar'}
        onClick={quietly(toggleMaximizeWindow)}
      />
      <IconButton
        icon="close"
        size="sm"
        className="wctl wctl--close"
        label={translate('window.close')}
        onClick={quietly(closeWindow)}
      />
    </div>
  );
}
