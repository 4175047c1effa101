// The detail column: the shown form's header and its five folding groups.
import type { ReactNode } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Badge, Button, Confirm, Field, Input, Select, Text } from '../kit';
import { ArgumentList, MonoInput, ProfileGroup } from './parts';
import {
  BRIEFING_MARKER,
  PROMPT_MARKER,
  briefingProblem,
  channelProblem,
  oneShotProblem,
  setupSummary,
  type BriefingKind,
  type ProfileForm,
  type ResumeKind,
} from './model';
import type { ProfileEditorState } from './useProfileEditor';
import { WaitingSetupPanel } from './WaitingSetupPanel';

const Caption = ({ children }: { children?: ReactNode }) => (
  <Text variant="caption" as="p">
    {children}
  </Text>
);

function Problem({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <Alert tone="warning" role="alert">
      {text}
    </Alert>
  );
}

/** The parts of a caption, one space between each. */
function spaced(parts: ReactNode[]): ReactNode[] {
  return parts.flatMap((part, index) => (index === 0 ? [part] : [' ', part]));
}

export function ProfileDetail({ editor, form }: { editor: ProfileEditorState; form: ProfileForm }) {
  const { open, toggle, edit, listed } = editor;
  const isListed = editor.selection.kind === 'listed';
  const group = (name: Parameters<typeof toggle>[0]) => ({ open: open[name], onToggle: () => toggle(name) });
  const setup = listed?.waitingSetup;
  const status = listed && editor.lastSetup?.profileId === listed.id ? editor.lastSetup.status : null;
  const installing = editor.pendingInstall;

  return (
    <div className="profile-detail">
      <header>
        <span className="name">{form.name}</span>
        <code className="mq-mono">{form.id}</code>
        <Badge className="resume">{form.resumeKind}</Badge>
      </header>
      <form className="profile-form" onSubmit={(event) => event.preventDefault()}>
        <ProfileGroup name={translate('profile.group.identity')} summary={form.id} {...group('identity')}>
          <Field label={translate('profile.field.id')}>
            <MonoInput
              value={form.id}
              placeholder={translate('profile.placeholder.id')}
              disabled={isListed}
              onChange={(event) => edit({ id: event.target.value })}
            />
          </Field>
          {isListed && (
            <Caption>
              {spaced([
                translate('profile.idIsTheFileName'),
                <em key="duplicate">{translate('common.duplicateLower')}</em>,
                translate('profile.idUseDuplicate'),
              ])}
            </Caption>
          )}
          <Field label={translate('profile.field.name')}>
            <Input value={form.name} onChange={(event) => edit({ name: event.target.value })} />
          </Field>
        </ProfileGroup>

        <ProfileGroup
          name={translate('profile.group.launch')}
          summary={[form.command, ...form.args].filter((part) => part !== '').join(' ')}
          {...group('launch')}
        >
          <Field label={translate('profile.field.command')}>
            <MonoInput
              value={form.command}
              placeholder={translate('profile.placeholder.id')}
              onChange={(event) => edit({ command: event.target.value })}
            />
          </Field>
          <Caption>{translate('profile.commandHint')}</Caption>
          <ArgumentList
            label={translate('profile.field.args')}
            values={form.args}
            placeholder={translate('profile.placeholder.flag')}
            onChange={(args) => edit({ args })}
          />
          <ArgumentList
            label={translate('profile.field.oneShotArgs')}
            values={form.oneShotArgs}
            placeholder={PROMPT_MARKER}
            onChange={(oneShotArgs) => edit({ oneShotArgs })}
          />
          <Caption>
            {spaced([
              translate('profile.oneShotHintBefore'),
              <code key="prompt">{PROMPT_MARKER}</code>,
              translate('profile.oneShotHintMiddle'),
              <code key="answer">{'{answer}'}</code>,
              translate('profile.oneShotHintAfter'),
            ])}
          </Caption>
          <Problem text={oneShotProblem(form)} />
        </ProfileGroup>

        <ProfileGroup
          name={translate('profile.field.resume')}
          summary={[form.resumeKind, ...form.resumeArgs].join(' · ')}
          {...group('resume')}
        >
          <Field label={translate('profile.field.resume')}>
            <Select value={form.resumeKind} onChange={(event) => edit({ resumeKind: event.target.value as ResumeKind })}>
              <option value="none">{translate('profile.resume.none')}</option>
              <option value="cwd">{translate('profile.resume.cwd')}</option>
              <option value="id">{translate('profile.resume.id')}</option>
            </Select>
          </Field>
          {form.resumeKind === 'cwd' && (
            <>
              <ArgumentList
                label={translate('profile.field.resumeArgs')}
                values={form.resumeArgs}
                placeholder={translate('profile.placeholder.flag')}
                onChange={(resumeArgs) => edit({ resumeArgs })}
              />
              <Caption>{translate('profile.resumeCwdHint')}</Caption>
            </>
          )}
          {form.resumeKind === 'id' && (
            <>
              <ArgumentList
                label={translate('profile.field.resumeArgs')}
                values={form.resumeArgs}
                placeholder="{sessionId}"
                onChange={(resumeArgs) => edit({ resumeArgs })}
              />
              <Field label={translate('profile.field.sessionIdFile')}>
                <MonoInput
                  value={form.sessionIdFile}
                  placeholder={translate('profile.placeholder.sessionIdFile')}
                  onChange={(event) => edit({ sessionIdFile: event.target.value })}
                />
              </Field>
              <Caption>{translate('profile.sessionIdFileHint')}</Caption>
            </>
          )}
        </ProfileGroup>

        <ProfileGroup name={translate('profile.field.briefing')} summary={form.briefingKind} {...group('briefing')}>
          <Field label={translate('profile.field.briefing')}>
            <Select
              value={form.briefingKind}
              onChange={(event) => edit({ briefingKind: event.target.value as BriefingKind })}
            >
              <option value="none">{translate('profile.briefing.none')}</option>
              <option value="arg">{translate('profile.briefing.arg')}</option>
              <option value="env">{translate('profile.briefing.env')}</option>
            </Select>
          </Field>
          {form.briefingKind === 'none' && <Caption>{translate('profile.briefingNoneHint')}</Caption>}
          {form.briefingKind === 'arg' && (
            <>
              <ArgumentList
                label={translate('profile.field.briefingArgs')}
                values={form.briefingArgs}
                placeholder={BRIEFING_MARKER}
                onChange={(briefingArgs) => edit({ briefingArgs })}
              />
              <Caption>
                {spaced([
                  translate('profile.briefingArgHintBefore'),
                  <code key="briefing">{BRIEFING_MARKER}</code>,
                  translate('profile.briefingArgHintAfter'),
                ])}
              </Caption>
            </>
          )}
          {form.briefingKind === 'env' && (
            <>
              <Field label={translate('profile.field.briefingEnv')}>
                <MonoInput
                  value={form.briefingEnv}
                  placeholder={translate('profile.placeholder.briefingEnv')}
                  onChange={(event) => edit({ briefingEnv: event.target.value })}
                />
              </Field>
              <Caption>{translate('profile.briefingEnvHint')}</Caption>
            </>
          )}
          <Problem text={briefingProblem(form)} />
        </ProfileGroup>

        <ProfileGroup
          name={translate('profile.setup.region')}
          summary={setupSummary(editor.lastSetup, listed?.id ?? null)}
          {...group('watching')}
        >
          <Field label={translate('profile.field.waitingFile')}>
            <MonoInput value={form.waitingFile} onChange={(event) => edit({ waitingFile: event.target.value })} />
          </Field>
          <Field label={translate('profile.field.workingFile')}>
            <MonoInput value={form.workingFile} onChange={(event) => edit({ workingFile: event.target.value })} />
          </Field>
          <Caption>{translate('profile.channelsHint')}</Caption>
          <Problem text={channelProblem(form)} />
          {listed && setup !== undefined && (
            <>
              <Button variant="ghost" busy={editor.busy} onClick={editor.checkWatching}>
                {translate('profile.watching')}
              </Button>
              {status && (
                <WaitingSetupPanel profile={listed} status={status} busy={editor.busy} onInstall={editor.askInstall} />
              )}
            </>
          )}
          {installing && editor.lastSetup && (
            <Confirm
              framed={false}
              title={translate('profile.setup.region')}
              cancelLabel={translate('common.cancelLower')}
              confirmLabel={translate('common.install')}
              onCancel={editor.cancelInstall}
              onConfirm={editor.install}
            >
              <p>
                {translate('profile.setup.writesBefore')} <strong>{translate('profile.setup.outsideEveryRepo')}</strong>
                {translate('profile.setup.writesAfter', { name: installing.name })}
              </p>
              <ul className="mq-confirm-paths mq-selectable">
                {editor.lastSetup.status.steps.map((step) => (
                  <li key={step.path}>
                    <code className="mq-mono">{step.path}</code>
                  </li>
                ))}
              </ul>
              <Caption>{translate('profile.setup.keepsTheirs')}</Caption>
            </Confirm>
          )}
        </ProfileGroup>
      </form>
    </div>
  );
}
