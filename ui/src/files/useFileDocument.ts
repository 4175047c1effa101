// One file of a root as the editor holds it: the text being edited, the text last read or
// saved, a status line, and a save that will not silently overwrite a change made on disk.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../lib/errors';
import { fsRead, fsWrite } from './commands';
import { lineEnding, withLineEnding } from './model';
import type { Draft } from './unsavedEdits';

/** Fixed texts of the editor's status line. */
export const STATUS_LOADING = 'cargando…';
export const STATUS_SAVED = 'guardado';

/** Why a save waits for the user: the file on disk is no longer what was read. */
export type DiskConflict = { reason: 'changed' } | { reason: 'unchecked'; error: string };

export interface FileDocument {
  text: string;
  dirty: boolean;
  status: string;
  conflict: DiskConflict | null;
  /** A change of the text area's value (its line ends are LF). */
  edit: (value: string) => void;
  save: () => void;
  /** Writes the text over the changed file after all. */
  overwrite: () => void;
  /** Leaves the file on disk as it is and goes on editing. */
  dismissConflict: () => void;
}

/** Where the editor's unsaved text outlives the editor (see unsavedEdits). */
export interface DraftChannel {
  /** Unsaved text left by an earlier editor of this tab: taken instead of reading the file. */
  initial?: Draft;
  report: (draft: Draft) => void;
}

export function useFileDocument(root: string, path: string, channel?: DraftChannel): FileDocument {
  const [resumed] = useState(() => channel?.initial);
  const [text, setText] = useState(resumed?.text ?? '');
  const [saved, setSaved] = useState(resumed?.saved ?? '');
  const [status, setStatus] = useState(resumed ? '' : STATUS_LOADING);
  const [conflict, setConflict] = useState<DiskConflict | null>(null);
  const alive = useRef(true);
  const textRef = useRef(text);
  textRef.current = text;
  const savedRef = useRef(saved);
  savedRef.current = saved;

  const report = channel?.report;
  useEffect(() => {
    report?.({ text, saved });
  }, [report, text, saved]);

  useEffect(() => {
    alive.current = true;
    if (resumed) {
      return () => {
        alive.current = false;
      };
    }
    fsRead(root, path).then(
      (answer) => {
        if (!alive.current) return;
        const content = typeof answer?.content === 'string' ? answer.content : '';
        setText(content);
        setSaved(content);
        setStatus('');
      },
      (error: unknown) => {
        if (alive.current) setStatus(errorText(error));
      },
    );
    return () => {
      alive.current = false;
    };
  }, [root, path, resumed]);

  const edit = useCallback((value: string) => {
    setText(withLineEnding(value, lineEnding(savedRef.current)));
    setStatus('');
  }, []);

  const write = useCallback(() => {
    const content = textRef.current;
    setConflict(null);
    fsWrite(root, path, content).then(
      () => {
        if (!alive.current) return;
        setSaved(content);
        setStatus(STATUS_SAVED);
      },
      (error: unknown) => {
        if (alive.current) setStatus(errorText(error));
      },
    );
  }, [root, path]);

  const save = useCallback(() => {
    // Someone else (an agent, another editor) may have changed the file since it was read:
    // read it again and ask before replacing what they wrote.
    const expected = savedRef.current;
    fsRead(root, path).then(
      (answer) => {
        if (!alive.current) return;
        if (answer?.content === expected) write();
        else setConflict({ reason: 'changed' });
      },
      (error: unknown) => {
        if (alive.current) setConflict({ reason: 'unchecked', error: errorText(error) });
      },
    );
  }, [root, path, write]);

  const dismissConflict = useCallback(() => setConflict(null), []);

  return { text, dirty: text !== saved, status, conflict, edit, save, overwrite: write, dismissConflict };
}
