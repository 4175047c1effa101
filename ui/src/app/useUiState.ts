// Reads the saved UI state once and writes it back, debounced, after every change.
import { useCallback, useEffect, useRef, useState } from 'react';
import { UI_STATE_FALLBACK, UI_STATE_SAVE_DELAY_MS, uiStateLoad, uiStateSave, type UiState } from './uiState';

export interface UiStateHandle {
  restored: UiState | null;
  save: (state: UiState) => void;
  /** Writes a pending save at once; called before the window is destroyed. */
  flush: () => void;
}

function asRecord(answer: unknown): UiState {
  return typeof answer === 'object' && answer !== null && !Array.isArray(answer) ? (answer as UiState) : {};
}

export function useUiState(): UiStateHandle {
  const [restored, setRestored] = useState<UiState | null>(null);
  const pending = useRef<UiState | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    let live = true;
    uiStateLoad().then(
      (answer) => {
        if (live) setRestored(asRecord(answer));
      },
      () => {
        if (live) setRestored(UI_STATE_FALLBACK);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const flush = useCallback(() => {
    if (timer.current !== undefined) clearTimeout(timer.current);
    timer.current = undefined;
    const state = pending.current;
    pending.current = null;
    // A failed write is dropped: the next change writes the whole record again.
    if (state) uiStateSave(state).catch(() => undefined);
  }, []);

  const save = useCallback(
    (state: UiState) => {
      pending.current = state;
      if (timer.current !== undefined) clearTimeout(timer.current);
      timer.current = setTimeout(flush, UI_STATE_SAVE_DELAY_MS);
    },
    [flush],
  );

  // The last changes before the page goes away are written rather than lost.
  useEffect(() => {
    window.addEventListener('pagehide', flush);
    return () => {
      window.removeEventListener('pagehide', flush);
      flush();
    };
  }, [flush]);

  return { restored, save, flush };
}
