// Declaring which pieces a development works on.
import { useEffect, useRef, useState } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Button, Dialog, Field, Text, TextArea } from '../kit';
import { errorText } from '../lib/errors';
import { parsePieces } from './pieces';
import type { Development } from './types';

export interface DevelopmentPiecesProps {
  development: Development;
  onSave: (pieces: string[]) => Promise<unknown>;
  onClose: () => void;
}

/** In its own dialog; a failed save keeps it open with the failure, so nothing passes for saved. */
export function DevelopmentPieces({ development, onSave, onClose }: DevelopmentPiecesProps) {
  const [text, setText] = useState((development.pieces ?? []).join('\n'));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const pieces = parsePieces(text);
  const clearing = pieces.length === 0 && (development.pieces ?? []).length > 0;
  const save = async () => {
    setBusy(true);
    setError(null);
    try {
      await onSave(pieces);
      if (mounted.current) onClose();
    } catch (failure) {
      if (mounted.current) setError(errorText(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  return (
    <Dialog title={translate('development.pieces.title', { name: development.name })} onClose={onClose}>
      <section className="development-pieces">
        <Text variant="caption" as="p">
          {translate('development.pieces.why')}
        </Text>
        <Field label={translate('development.pieces.label')}>
          <TextArea rows={4} value={text} placeholder={translate('development.pieces.placeholder')} onChange={(event) => setText(event.target.value)} />
        </Field>
        {development.artifact && (
          <Text variant="caption" as="p">
            {translate('development.pieces.bornFrom', { id: development.artifact })}
          </Text>
        )}
        {clearing && (
          <Text variant="caption" as="p">
            {translate('development.pieces.clearing')}
          </Text>
        )}
        <div className="actions">
          <Button onClick={onClose}>{translate('common.cancel')}</Button>
          <Button variant="primary" busy={busy} onClick={() => void save()}>
            {translate('common.save')}
          </Button>
        </div>
        {error !== null && (
          <Alert tone="error" selectable>
            {error}
          </Alert>
        )}
      </section>
    </Dialog>
  );
}
