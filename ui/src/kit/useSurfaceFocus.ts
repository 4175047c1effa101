// Focus of a dialog or floating window: take it on mount, give it back on unmount.
import { useEffect, useRef, type RefObject } from 'react';
import { menuFocusReturn, type MenuChoice } from './menuFocusReturn';

function giveBack(before: Element | null, choice: MenuChoice | undefined): void {
  if (before instanceof HTMLElement && before !== document.body && before.isConnected) {
    before.focus();
    return;
  }
  // The element that opened the surface is gone (a menu item chosen with the keyboard, say):
  // the trigger of the menu that was used is the next best place.
  if (choice) menuFocusReturn.get()?.restore(choice);
}

export function useSurfaceFocus(panelRef: RefObject<HTMLElement | null>): void {
  const state = useRef<{ noted: boolean; before: Element | null; claimed: boolean; choice?: MenuChoice; mounts: number }>({
    noted: false,
    before: null,
    claimed: false,
    mounts: 0,
  });
  // The element focused when the surface was first rendered, before it took the focus.
  if (!state.current.noted) {
    state.current.noted = true;
    state.current.before = typeof document === 'undefined' ? null : document.activeElement;
  }

  useEffect(() => {
    const s = state.current;
    s.mounts += 1;
    const mount = s.mounts;
    if (!s.claimed) {
      s.claimed = true;
      s.choice = menuFocusReturn.get()?.claim();
    }
    // A field inside that took the focus on mount (the first field of a form) keeps it.
    const panel = panelRef.current;
    if (panel && !panel.contains(document.activeElement)) panel.focus();
    return () => {
      // Deferred so that an effect that runs again at once (a remount in development) does
      // not hand the focus away and take it back.
      queueMicrotask(() => {
        if (s.mounts === mount) giveBack(s.before, s.choice);
      });
    };
  }, [panelRef]);
}
