// The inline name editor of the rail, and the row of a thread while it is being renamed.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Input } from '../kit';
import type { Thread } from './types';

export interface RailNameEditorProps {
  mode: 'rename' | 'new';
  initial: string;
  label: string;
  onCommit: (name: string) => void;
  onCancel: () => void;
}

export function RailNameEditor({ mode, initial, label, onCommit, onCancel }: RailNameEditorProps) {
  const [value, setValue] = useState(initial);
  const input = useRef<HTMLInputElement>(null);
  // Enter followed by the blur it causes must not end the edit twice.
  const ended = useRef(false);

  useEffect(() => {
    setValue(initial);
    ended.current = false;
    input.current?.focus();
    input.current?.select();
  }, [initial]);

  const end = (commit: boolean) => {
    if (ended.current) return;
    ended.current = true;
    const name = value.trim();
    if (!commit || name === '' || (mode === 'rename' && name === initial)) onCancel();
    else onCommit(name);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    event.stopPropagation();
    if (event.key === 'Enter') {
      event.preventDefault();
      end(true);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      end(false);
    }
  };

  return (
    <Input
      ref={input}
      className="rail-rename"
      aria-label={label}
      value={value}
      onChange={(event) => setValue(event.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => end(mode === 'rename')}
    />
  );
}

export interface RailThreadRowProps {
  thread: Thread;
  renaming: boolean;
  onRename: (name: string) => void;
  onCancelRename: () => void;
  active?: boolean;
  missingProfile?: boolean;
  onSelect?: () => void;
  onContextMenu?: () => void;
}

/** The workspace hands it to the tree for the thread being renamed. */
export function RailThreadRow({ thread, renaming, onRename, onCancelRename }: RailThreadRowProps) {
  if (!renaming) return null;
  return (
    <RailNameEditor
      mode="rename"
      initial={thread.name}
      // This label is not translated.
      label={`Renombrar ${thread.name}`}
      onCommit={onRename}
      onCancel={onCancelRename}
    />
  );
}
