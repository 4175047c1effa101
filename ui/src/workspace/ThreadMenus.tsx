// The thread row's context menu (rename, duplicate, delete) and the naming of a duplicate.
import { useState } from 'react';
import { translate } from '../i18n/translate';
import { ContextMenu } from '../kit';
import { errorText } from '../lib/errors';
import type { Thread } from '../threads/types';
import { RailNameEditor, RailThreadRow } from '../threads/RailNameEditor';

export interface ThreadMenusInput {
  threads: readonly Thread[];
  onRenameThread?: (id: string, name: string) => Promise<unknown>;
  onCopyName?: (id: string) => Promise<string>;
  onDuplicateThread?: (id: string, name: string) => Promise<unknown>;
  onDelete: (id: string) => void;
  onSelectThread: (id: string | null) => void;
  onError: (text: string) => void;
}

export function useThreadMenus(input: ThreadMenusInput) {
  const [menu, setMenu] = useState<{ id: string; x: number; y: number; anchor: Element | null } | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [duplicate, setDuplicate] = useState<{ from: string; proposed: string } | null>(null);
  const nameOf = (id: string) => input.threads.find((thread) => thread.id === id)?.name ?? id;

  const onThreadContextMenu = (id: string, event: React.MouseEvent) => {
    event.preventDefault();
    setMenu({ id, x: event.clientX, y: event.clientY, anchor: event.currentTarget as Element });
  };

  const renderThreadRow = (thread: Thread) =>
    renaming === thread.id ? (
      <RailThreadRow
        thread={thread as Parameters<typeof RailThreadRow>[0]['thread']}
        renaming
        onRename={(name) => {
          setRenaming(null);
          input.onRenameThread?.(thread.id, name).catch((error: unknown) => input.onError(errorText(error)));
        }}
        onCancelRename={() => setRenaming(null)}
      />
    ) : null;

  const contextMenu = menu && (
    <ContextMenu
      at={{ x: menu.x, y: menu.y }}
      anchor={menu.anchor}
      label={nameOf(menu.id)}
      onClose={() => setMenu(null)}
      items={[
        { label: translate('thread.rename'), onSelect: () => setRenaming(menu.id) },
        {
          label: translate('thread.duplicate'),
          onSelect: () => {
            const from = menu.id;
            input.onCopyName?.(from).then(
              (proposed) => setDuplicate({ from, proposed }),
              (error: unknown) => input.onError(errorText(error)),
            );
          },
        },
        { label: translate('thread.remove'), danger: true, onSelect: () => input.onDelete(menu.id) },
      ]}
    />
  );

  const duplicateEditor = duplicate && (
    <RailNameEditor
      mode="new"
      initial={duplicate.proposed}
      label={translate('thread.copyNameOf', { name: nameOf(duplicate.from) })}
      onCommit={(name) => {
        const from = duplicate.from;
        setDuplicate(null);
        input.onDuplicateThread?.(from, name).then(
          (created) => {
            const id = (created as { id?: unknown } | null)?.id;
            if (typeof id === 'string') input.onSelectThread(id);
          },
          (error: unknown) => input.onError(errorText(error)),
        );
      }}
      onCancel={() => setDuplicate(null)}
    />
  );

  return { onThreadContextMenu, renderThreadRow, contextMenu, duplicateEditor };
}
