// The page runs under a policy without inline styles, and xterm.js writes part of its look
// (the DOM renderer's colours and fonts, the scrollbar) into <style> elements it creates at
// run time. Inserted, each would be refused by the policy and logged as an error. So a style
// element on its way into a terminal never reaches the document: it gets a constructed style
// sheet adopted by the document, which the policy does not govern, and its text goes to that
// sheet from then on. The policy stays as strict as it is.

interface Caught {
  host: HTMLElement;
  sheet: CSSStyleSheet;
}

const hosts = new Set<HTMLElement>();
const caught = new Map<HTMLStyleElement, Caught>();

function supported(): boolean {
  return typeof CSSStyleSheet === 'function' && 'replaceSync' in CSSStyleSheet.prototype && 'adoptedStyleSheets' in document;
}

function apply(sheet: CSSStyleSheet, text: string): void {
  try {
    sheet.replaceSync(text);
  } catch {
    // A rule the engine cannot parse leaves the previous rules in place.
  }
}

function hostOf(node: Node): HTMLElement | null {
  for (let at: Node | null = node; at !== null; at = at.parentNode) {
    if (hosts.has(at as HTMLElement)) return at as HTMLElement;
  }
  return null;
}

function drop(sheets: readonly CSSStyleSheet[]): void {
  if (sheets.length === 0) return;
  document.adoptedStyleSheets = document.adoptedStyleSheets.filter((sheet) => !sheets.includes(sheet));
}

function take(element: HTMLStyleElement, host: HTMLElement): void {
  if (caught.has(element)) return;
  const sheet = new CSSStyleSheet();
  let text = element.textContent ?? '';
  apply(sheet, text);
  Object.defineProperty(element, 'textContent', {
    configurable: true,
    get: () => text,
    set: (value: unknown) => {
      text = value === null || value === undefined ? '' : String(value);
      apply(sheet, text);
    },
  });
  // The terminal removes its style elements when it is disposed; the sheet goes with them.
  Object.defineProperty(element, 'remove', {
    configurable: true,
    value: () => {
      if (caught.delete(element)) drop([sheet]);
    },
  });
  caught.set(element, { host, sheet });
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
}

let installed = false;

// Terminals insert their style elements with appendChild or insertBefore; both are watched for
// style elements bound for a registered host, and every other insertion passes untouched.
function install(): void {
  if (installed) return;
  installed = true;
  const appendChild = Node.prototype.appendChild;
  const insertBefore = Node.prototype.insertBefore;
  const intercepted = (parent: Node, child: Node): boolean => {
    if (hosts.size === 0 || !(child instanceof HTMLStyleElement)) return false;
    const host = hostOf(parent);
    if (host === null) return false;
    take(child, host);
    return true;
  };
  Node.prototype.appendChild = function <T extends Node>(this: Node, child: T): T {
    return intercepted(this, child) ? child : (appendChild.call(this, child) as T);
  };
  Node.prototype.insertBefore = function <T extends Node>(this: Node, child: T, before: Node | null): T {
    return intercepted(this, child) ? child : (insertBefore.call(this, child, before) as T);
  };
}

/** Keeps the style elements bound for host out of the document until the returned function is called. */
export function mirrorInlineStyles(host: HTMLElement): () => void {
  if (!supported()) return () => undefined;
  install();
  hosts.add(host);
  return () => {
    hosts.delete(host);
    const gone: CSSStyleSheet[] = [];
    for (const [element, entry] of caught) {
      if (entry.host !== host) continue;
      caught.delete(element);
      gone.push(entry.sheet);
    }
    drop(gone);
  };
}
