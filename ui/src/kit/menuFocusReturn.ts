// The handle through which a dialog gives the focus back to the menu that opened it. The
// mounted menu bar publishes it; there is none without a menu bar.

export interface MenuChoice {
  menu: string;
  submenu?: string;
  item: string;
}

export interface MenuFocusReturn {
  /** The last menu choice, forgotten by this call. */
  claim(): MenuChoice | undefined;
  /** Closes the menus and focuses the trigger of the choice's menu. */
  restore(choice: MenuChoice): void;
}

let current: MenuFocusReturn | null = null;

export const menuFocusReturn = {
  get(): MenuFocusReturn | null {
    return current;
  },
  publish(handle: MenuFocusReturn): () => void {
    current = handle;
    // A menu bar that goes away removes the handle only if a later one did not replace it.
    return () => {
      if (current === handle) current = null;
    };
  },
};
