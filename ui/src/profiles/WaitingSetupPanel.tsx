// What the last check of a profile's notification watching found, and the way to install it.
import { translate } from '../i18n/translate';
import { Alert, Button, Card } from '../kit';
import { setupNeedsInstalling } from './model';
import type { AgentProfile, SetupStatus } from './types';

export interface WaitingSetupPanelProps {
  profile: AgentProfile;
  status: SetupStatus;
  busy: boolean;
  onInstall: (profile: AgentProfile) => void;
}

const VERIFIED_KEYS = {
  yes: 'profile.setup.verifiedYes',
  no: 'profile.setup.verifiedNo',
  unknown: 'profile.setup.verifiedUnknown',
} as const;

function channelsLine(profile: AgentProfile, status: SetupStatus): string {
  const setup = profile.waitingSetup;
  const file = setup?.file ?? '';
  const working = setup?.workingFile;
  if (status.profileReady) {
    return working !== undefined
      ? translate('profile.setup.declaresChannels', { file, working })
      : translate('profile.setup.declaresChannel', { file });
  }
  return translate(working !== undefined ? 'profile.setup.noChannelsYet' : 'profile.setup.noChannelYet');
}

export function WaitingSetupPanel({ profile, status, busy, onInstall }: WaitingSetupPanelProps) {
  const verified = VERIFIED_KEYS[status.verified] ?? VERIFIED_KEYS.unknown;
  return (
    <Card className="waiting-setup" aria-label={translate('profile.setup.region')}>
      <strong>{translate('profile.setup.panelTitle', { name: profile.name })}</strong>
      <p>{channelsLine(profile, status)}</p>
      <ul className="setup-steps">
        {status.steps.map((step) => (
          <li key={step.path}>
            <span className="setup-state" data-satisfied={step.satisfied ? 'true' : 'false'}>
              {translate(step.satisfied ? 'profile.setup.stepDone' : 'profile.setup.stepMissing')}
            </span>{' '}
            {step.describe} <code className="mq-mono mq-selectable">{step.path}</code>
          </li>
        ))}
      </ul>
      {profile.waitingSetup?.verify !== undefined && <p>{translate(verified)}</p>}
      {setupNeedsInstalling(status) ? (
        <Button variant="primary" busy={busy} onClick={() => onInstall(profile)}>
          {translate('common.install')}
        </Button>
      ) : (
        <Alert tone="info" className="notice">
          {translate('profile.setup.ready')}
        </Alert>
      )}
    </Card>
  );
}
