// Entries of the menu bar.

export interface MenuItem {
  label: string;
  disabled?: boolean;
  onSelect: () => void;
}

export const SEPARATOR = 'separator';
export type Separator = typeof SEPARATOR;

export interface SubMenuEntry {
  label: string;
  items: readonly (MenuItem | Separator)[];
  disabled?: boolean;
}

export type MenuEntry = MenuItem | Separator | SubMenuEntry;

export interface Menu {
  label: string;
  items: readonly MenuEntry[];
}

export const isSeparator = (entry: MenuEntry): entry is Separator => entry === SEPARATOR;
export const isSubMenu = (entry: MenuEntry): entry is SubMenuEntry =>
  typeof entry === 'object' && Array.isArray((entry as SubMenuEntry).items);

/** Ids of a submenu's trigger and panel: its label with every run of white space as "-". */
export const subMenuSlug = (label: string) => label.replace(/\s+/g, '-');
