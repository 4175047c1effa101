// The page runs under a policy without inline styles, and xterm.js writes part of its look
// (the DOM renderer's colours and fonts, the scrollbar) into <style> elements it creates at
// run time, which that policy leaves unapplied. Each such element inside a terminal is mirrored
// into a constructed style sheet adopted by the document, which the policy does not govern, so
// the terminal draws right and the policy stays as strict as it is.

function supported(): boolean {
  return typeof CSSStyleSheet === 'function' && 'replaceSync' in CSSStyleSheet.prototype && 'adoptedStyleSheets' in document;
}

/** Mirrors the style elements under host until the returned function is called. */
export function mirrorInlineStyles(host: HTMLElement): () => void {
  if (!supported() || typeof MutationObserver !== 'function') return () => undefined;
  const sheets = new Map<HTMLStyleElement, CSSStyleSheet>();
  const adopt = (sheet: CSSStyleSheet) => {
    if (!document.adoptedStyleSheets.includes(sheet)) document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  };
  const drop = (gone: CSSStyleSheet[]) => {
    if (gone.length > 0) document.adoptedStyleSheets = document.adoptedStyleSheets.filter((sheet) => !gone.includes(sheet));
  };
  const sync = () => {
    const present = new Set(host.querySelectorAll('style'));
    for (const element of present) {
      let sheet = sheets.get(element);
      if (!sheet) {
        sheet = new CSSStyleSheet();
        sheets.set(element, sheet);
      }
      try {
        sheet.replaceSync(element.textContent ?? '');
      } catch {
        // A rule the engine cannot parse leaves the previous rules in place.
      }
      adopt(sheet);
    }
    const gone: CSSStyleSheet[] = [];
    for (const [element, sheet] of sheets) {
      if (present.has(element)) continue;
      sheets.delete(element);
      gone.push(sheet);
    }
    drop(gone);
  };
  // The DOM renderer rewrites its rows all the time: only changes that touch a style element
  // are worth a look.
  const touchesStyle = (record: MutationRecord) =>
    record.target instanceof HTMLStyleElement ||
    record.target.parentNode instanceof HTMLStyleElement ||
    [...record.addedNodes, ...record.removedNodes].some((node) => node instanceof HTMLStyleElement);
  const observer = new MutationObserver((records) => {
    if (records.some(touchesStyle)) sync();
  });
  observer.observe(host, { childList: true, subtree: true, characterData: true });
  sync();
  return () => {
    observer.disconnect();
    drop([...sheets.values()]);
    sheets.clear();
  };
}
