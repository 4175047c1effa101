// The page runs under a policy without inline styles, and xterm.js writes part of its look
// (the DOM renderer's colours and fonts, the scrollbar) into <style> elements it creates at
// run time, which that policy leaves unapplied. Each such element inside a terminal gets a
// constructed style sheet adopted by the document, which the policy does not govern, and from
// then on its text goes to that sheet instead of the element, so later changes of the terminal's
// look neither miss nor trip the policy again. The policy stays as strict as it is.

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

/** Takes over the style elements under host until the returned function is called. */
export function mirrorInlineStyles(host: HTMLElement): () => void {
  if (!supported() || typeof MutationObserver !== 'function') return () => undefined;
  const sheets = new Map<HTMLStyleElement, CSSStyleSheet>();
  const take = (element: HTMLStyleElement) => {
    if (sheets.has(element)) return;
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
    sheets.set(element, sheet);
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  };
  const sync = () => {
    const present = new Set(host.querySelectorAll('style'));
    for (const element of present) take(element);
    const gone: CSSStyleSheet[] = [];
    for (const [element, sheet] of sheets) {
      if (present.has(element)) continue;
      sheets.delete(element);
      gone.push(sheet);
    }
    if (gone.length > 0) document.adoptedStyleSheets = document.adoptedStyleSheets.filter((sheet) => !gone.includes(sheet));
  };
  // The DOM renderer rewrites its rows all the time: only added or removed style elements are
  // worth a look.
  const touchesStyle = (record: MutationRecord) =>
    [...record.addedNodes, ...record.removedNodes].some((node) => node instanceof HTMLStyleElement);
  const observer = new MutationObserver((records) => {
    if (records.some(touchesStyle)) sync();
  });
  observer.observe(host, { childList: true, subtree: true });
  sync();
  return () => {
    observer.disconnect();
    const gone = [...sheets.values()];
    sheets.clear();
    document.adoptedStyleSheets = document.adoptedStyleSheets.filter((sheet) => !gone.includes(sheet));
  };
}
