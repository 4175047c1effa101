// The page's only access to the start-up splash painted by index.html.

export const SPLASH_LEAVE_MS = 180;
export const SPLASH_FALLBACK_MS = 20000;

/** Replaces the splash's step line; does nothing once the splash is gone. */
export function setSplashStep(text: string): void {
  const step = document.getElementById('splash-step');
  if (step) step.textContent = text;
}

/** Fades the splash out and removes it SPLASH_LEAVE_MS later; later calls change nothing. */
export function dismissSplash(): void {
  const splash = document.getElementById('splash');
  if (!splash || splash.getAttribute('data-leaving') === 'true') return;
  splash.setAttribute('data-leaving', 'true');
  // The element stays painted during the fade: hiding it at once would flash the page.
  window.setTimeout(() => splash.remove(), SPLASH_LEAVE_MS);
}
