// What a repository builds and what it starts: the entry of the declared commands, edited whole.
import { useState } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Button, Dialog, Field, Fieldset, Input, RepeatableRows } from '../kit';
import type { RepoCommands } from './useRuns';

export interface EditedCommand {
  command: string;
  args: string[];
}

const EMPTY: EditedCommand = { command: '', args: [] };
const blank = (value: EditedCommand) => value.command.trim() === '';

/** The declaration as edited: the command and its arguments, never its variables. */
export function editedOf(declaration: { command?: string; args?: string[] } | undefined): EditedCommand {
  if (!declaration) return EMPTY;
  return { command: declaration.command ?? '', args: Array.isArray(declaration.args) ? [...declaration.args] : [] };
}

/** The entry saved: a blank command is left out, empty arguments dropped. */
export function savedEntry(repo: string, build: EditedCommand, run: EditedCommand): RepoCommands {
  const entry: RepoCommands = { repo };
  const declared = (value: EditedCommand) => ({ command: value.command.trim(), args: value.args.filter((arg) => arg !== '') });
  if (!blank(build)) entry.build = declared(build);
  if (!blank(run)) entry.run = declared(run);
  return entry;
}

const spaced = (arg: string) => arg.trim() !== '' && /\s/.test(arg.trim());

/** Every argument with white space inside becomes its pieces; a blank one stays as it is. */
export function splitArguments(args: readonly string[]): string[] {
  return args.flatMap((arg) => (arg.trim() === '' ? [arg] : arg.trim().split(/\s+/)));
}

export interface CommandFieldsProps {
  titulo: string;
  valor: EditedCommand;
  onCambio: (value: EditedCommand) => void;
}

export function CommandFields({ titulo, valor, onCambio }: CommandFieldsProps) {
  const withSpaces = valor.args.find(spaced);
  const setArg = (index: number, text: string) => onCambio({ ...valor, args: valor.args.map((arg, at) => (at === index ? text : arg)) });
  const shown = valor.command.trim();
  return (
    <Fieldset legend={titulo}>
      <Field label={translate('run.executable')}>
        <Input
          value={valor.command}
          placeholder={translate('run.executablePlaceholder')}
          aria-label={translate('run.executableOf', { what: titulo })}
          spellCheck={false}
          onChange={(event) => onCambio({ ...valor, command: event.target.value })}
        />
      </Field>
      <RepeatableRows
        label={translate('profile.field.args')}
        addLabel={translate('run.addArgument')}
        removeLabel={(key) => translate('run.removeArgument', { index: Number(key) + 1, what: titulo })}
        onAdd={() => onCambio({ ...valor, args: [...valor.args, ''] })}
        onRemove={(key) => onCambio({ ...valor, args: valor.args.filter((_, at) => at !== Number(key)) })}
        rows={valor.args.map((arg, index) => ({
          key: String(index),
          content: (
            <Input
              value={arg}
              spellCheck={false}
              aria-label={`argumento ${index + 1} de ${titulo}`}
              onChange={(event) => setArg(index, event.target.value)}
            />
          ),
        }))}
      />
      {withSpaces !== undefined && (
        <Alert tone="warning" className="spaced-arg">
          <p>
            {translate('run.spacedArgBefore')} <strong>{translate('run.spacedArgAsOne')}</strong>
            {translate('run.spacedArgQuoted')} <code className="mq-mono">{withSpaces}</code> {translate('run.spacedArgAfter')}
          </p>
          <Button size="sm" onClick={() => onCambio({ ...valor, args: splitArguments(valor.args) })}>
            {translate('run.splitArgument')}
          </Button>
        </Alert>
      )}
      <div className="argv-preview" aria-label={translate('run.whatWillRun', { what: titulo })}>
        <code>{shown === '' ? '…' : shown}</code>
        {valor.args
          .filter((arg) => arg !== '')
          .map((arg, index) => (
            <code key={`${index}:${arg}`}>{arg}</code>
          ))}
      </div>
    </Fieldset>
  );
}

export interface CommandEditorProps {
  repo: string;
  existing: RepoCommands | undefined;
  onSave: (entry: RepoCommands) => unknown;
  onClose: () => void;
}

export function CommandEditor({ repo, existing, onSave, onClose }: CommandEditorProps) {
  const [build, setBuild] = useState(() => editedOf(existing?.build));
  const [run, setRun] = useState(() => editedOf(existing?.run));
  const canSave = existing !== undefined || !blank(build) || !blank(run);
  return (
    <Dialog title={translate('run.commandsTitle')} onClose={onClose}>
      <section className="command-editor">
        <p className="mq-caption">
          <code className="mq-mono">{repo}</code>
          <br />
          {translate('run.commandsHint')}
        </p>
        <CommandFields titulo={translate('run.build')} valor={build} onCambio={setBuild} />
        <CommandFields titulo={translate('run.start')} valor={run} onCambio={setRun} />
        <div className="actions">
          <Button onClick={onClose}>{translate('common.cancelLower')}</Button>
          <Button variant="primary" disabled={!canSave} onClick={() => void onSave(savedEntry(repo, build, run))}>
            {translate('common.saveLower')}
          </Button>
        </div>
      </section>
    </Dialog>
  );
}
