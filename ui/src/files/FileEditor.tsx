// The content of a file tab: the file's text to edit, find and save, and Markdown files shown
// as a document until the user asks for the text.
import { useEffect, useMemo, useRef, useState } from 'react';
import { translate } from '../i18n/translate';
import { Badge, Button, PanelHeader, Text, TextArea } from '../kit';
import { MarkdownView } from '../markdown/MarkdownView';
import { MarkdownViewToggle, type MarkdownViewMode } from '../markdown/MarkdownViewToggle';
import { parseMarkdownSafe, type SafeParse } from '../markdown/model';
import { DiskConflictPrompt } from './DiskConflictPrompt';
import { FileFindBar } from './FileFindBar';
import { findInText, isMarkdownPath, type TextRange } from './model';
import { revealRange } from './revealRange';
import { useDraftChannel } from './unsavedEdits';
import { useFileDocument } from './useFileDocument';
import './files.css';

export interface FileEditorProps {
  root: string;
  /** Relative to the root. */
  path: string;
  /** A hidden editor keeps its state. */
  hidden?: boolean;
  /** The thread whose tab this is: its unsaved text is kept under it while the tab is open. */
  threadId?: string;
}

export function FileEditor({ root, path, hidden = false, threadId }: FileEditorProps) {
  const doc = useFileDocument(root, path, useDraftChannel(threadId, root, path));
  const markdown = isMarkdownPath(path);
  const [view, setView] = useState<MarkdownViewMode>('document');
  const [needle, setNeedle] = useState('');
  const [findMissing, setFindMissing] = useState(false);
  const [pendingSelection, setPendingSelection] = useState<TextRange | null>(null);
  // The parse the renderer failed on; a new parse is another attempt.
  const [failedParse, setFailedParse] = useState<SafeParse | null>(null);
  const area = useRef<HTMLTextAreaElement | null>(null);

  const parse = useMemo(
    () => (markdown && view === 'document' ? parseMarkdownSafe(doc.text) : null),
    [markdown, view, doc.text],
  );
  const renderFailed = parse !== null && failedParse === parse;
  const fellBack = parse !== null && (!parse.ok || renderFailed);
  // The text area's value has LF line ends whatever the file uses.
  const areaText = useMemo(() => doc.text.replace(/\r\n?/g, '\n'), [doc.text]);

  useEffect(() => {
    if (pendingSelection === null) return undefined;
    // Wait a frame so the text area that replaced the document has its size.
    const frame = window.requestAnimationFrame(() => {
      if (!area.current) return;
      revealRange(area.current, pendingSelection);
      setPendingSelection(null);
    });
    return () => window.cancelAnimationFrame(frame);
  }, [pendingSelection, parse]);

  const find = () => {
    if (needle === '') return;
    const shown = area.current;
    const range = findInText(doc.text, needle, shown ? shown.selectionEnd : 0);
    if (range === null) {
      setFindMissing(true);
      return;
    }
    if (shown) {
      revealRange(shown, range);
      return;
    }
    setPendingSelection(range);
    setView('text');
  };

  const textArea = (
    <TextArea
      ref={area}
      className="mq-editor"
      value={areaText}
      spellCheck={false}
      onChange={(event) => doc.edit(event.target.value)}
    />
  );

  return (
    <div className={hidden ? 'file-tab is-hidden' : 'file-tab'}>
      <PanelHeader
        title={<code className="mq-mono">{path}</code>}
        actions={
          <>
            {markdown && <MarkdownViewToggle view={view} onChange={setView} />}
            {fellBack && <Badge tone="warn">{translate('markdown.fellBack')}</Badge>}
            {doc.dirty && <Badge tone="warn">{translate('file.unsaved')}</Badge>}
            <Button variant="ghost" size="sm" disabled={!doc.dirty} onClick={doc.save}>
              {translate('common.saveLower')}
            </Button>
            {doc.status !== '' && <Text variant="caption">{doc.status}</Text>}
          </>
        }
      />
      {doc.conflict && (
        <DiskConflictPrompt conflict={doc.conflict} onOverwrite={doc.overwrite} onCancel={doc.dismissConflict} />
      )}
      <FileFindBar
        needle={needle}
        missing={findMissing}
        onNeedle={(text) => {
          setNeedle(text);
          setFindMissing(false);
        }}
        onFind={find}
      />
      {parse?.ok ? (
        <MarkdownView blocks={parse.blocks} fallback={textArea} onFailed={() => setFailedParse(parse)} />
      ) : (
        textArea
      )}
    </div>
  );
}
