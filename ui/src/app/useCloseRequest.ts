// Holds every close request of the window until the user confirms; then the window is
// destroyed, which raises no new request.
import { useCallback, useState } from 'react';
import { destroyWindow, onWindowCloseRequested } from '../frame/windowCommands';
import { useSubscription } from '../lib/useSubscription';
import type { UnsavedEntry } from './unsavedOnClose';

export interface CloseRequest {
  closeAsked: boolean;
  cancel: () => void;
  confirm: () => void;
  /** Files whose typed text the close would discard. */
  unsaved?: readonly UnsavedEntry[];
}

export function useCloseRequest(beforeDestroy: () => void): CloseRequest {
  const [closeAsked, setCloseAsked] = useState(false);
  const ask = useCallback(() => setCloseAsked(true), []);
  useSubscription(onWindowCloseRequested, ask);
  const cancel = useCallback(() => setCloseAsked(false), []);
  const confirm = useCallback(() => {
    setCloseAsked(false);
    beforeDestroy();
    destroyWindow().catch(() => undefined);
  }, [beforeDestroy]);
  return { closeAsked, cancel, confirm };
}
