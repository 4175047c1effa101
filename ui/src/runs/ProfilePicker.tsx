// The chain runner's profile in the three chain-runner confirmations.
import { translate } from '../i18n/translate';
import { Alert, Button, Field, Select } from '../kit';
import type { ProfileChoice } from './profileChoice';

export interface ProfilePickerProps {
  choice: ProfileChoice;
  resuming: boolean;
  recordedProfile?: string;
  otherProfile: boolean;
  onOtherProfile: (flag: boolean) => void;
  onPick: (profile: string) => void;
}

export function ProfilePicker({ choice, resuming, recordedProfile, otherProfile, onOtherProfile, onPick }: ProfilePickerProps) {
  if (resuming && !otherProfile) {
    return (
      <div className="vzk-confirm-profile">
        <p className="mq-caption">
          {recordedProfile
            ? translate('vzk.profiles.resumeRecordedNamed', { profile: recordedProfile })
            : translate('vzk.profiles.resumeRecorded')}
        </p>
        <Button size="sm" onClick={() => onOtherProfile(true)}>
          {translate('vzk.profiles.resumeOther')}
        </Button>
      </div>
    );
  }
  return (
    <div className="vzk-confirm-profile">
      {resuming && (
        <Alert tone="warning">
          {translate('vzk.profiles.resumeOtherWarning')}{' '}
          <Button size="sm" onClick={() => onOtherProfile(false)}>
            {translate('vzk.profiles.resumeRecordedBack')}
          </Button>
        </Alert>
      )}
      <Field className="vzk-confirm-adapter" label={translate('vzk.profiles.label')}>
        <Select value={choice.selected ?? ''} disabled={choice.options.length === 0} onChange={(event) => onPick(event.target.value)}>
          {choice.selected === undefined && <option value="" />}
          {choice.options.map((option) => (
            <option key={option.id} value={option.id}>
              {option.id}
            </option>
          ))}
        </Select>
      </Field>
      {choice.phases.length > 0 && (
        <table className="vzk-confirm-phases">
          <tbody>
            {choice.phases.map((phase, index) => (
              <tr key={`${index}:${phase.phase ?? ''}`}>
                <th scope="row">{phase.phase ?? ''}</th>
                <td>{phase.adapter ?? ''}</td>
                <td>{phase.model ?? ''}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {choice.path !== undefined && (
        <p className="mq-caption">
          {translate('vzk.profiles.path')} <code className="vzk-confirm-path">{choice.path}</code>
        </p>
      )}
      {choice.why !== undefined && <Alert tone="severe">{choice.why}</Alert>}
      {choice.raw !== undefined && <pre className="vzk-confirm-raw">{choice.raw}</pre>}
    </div>
  );
}
