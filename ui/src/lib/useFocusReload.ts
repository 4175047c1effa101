// Calls a reload once the window has stayed focused for a quiet time after its last focus event.
import { useEffect, useRef } from 'react';
import { debounce, FOCUS_RELOAD_MS } from './reload';

/** While `enabled`, window focus calls `reload` debounced; nothing reaches it after unmount. */
export function useFocusReload(reload: () => void, enabled = true): void {
  const latest = useRef(reload);
  latest.current = reload;
  useEffect(() => {
    if (!enabled) return undefined;
    let live = true;
    const onFocus = debounce(() => {
      if (live) latest.current();
    }, FOCUS_RELOAD_MS);
    window.addEventListener('focus', onFocus);
    return () => {
      live = false;
      window.removeEventListener('focus', onFocus);
    };
  }, [enabled]);
}
