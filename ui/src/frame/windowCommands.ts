// Operations on the current window, as the native shell offers them.
import { invokeCommand, onEvent, type Unlisten } from '../lib/bridge';

export const minimizeWindow = () => invokeCommand('window_minimize');
export const toggleMaximizeWindow = () => invokeCommand('window_toggle_maximize');
/** Asks to close; the page answers the resulting close request itself. */
export const closeWindow = () => invokeCommand('window_close');
/** Ends the window without a close request: the only way it really closes. */
export const destroyWindow = () => invokeCommand('window_destroy');
export const isWindowMaximized = () => invokeCommand<boolean>('window_is_maximized').then((answer) => answer === true);

export const onWindowResized = (callback: (payload: unknown) => void): Promise<Unlisten> => onEvent('window_resized', callback);
export const onWindowCloseRequested = (callback: (payload: unknown) => void): Promise<Unlisten> =>
  onEvent('window_close_requested', callback);

/** The attribute that makes a press on the element move the window. */
export const DRAG_REGION = { 'data-mq-drag-region': 'true' } as const;
