// The chooser of where a project's work lives, with the coordination server's fields when
// that is the choice.
import { useState } from 'react';
import { pickFilePath } from '../app/commands';
import { translate } from '../i18n/translate';
import { Alert, Field, Input, PathPicker, Radio, Text } from '../kit';
import { errorText } from '../lib/errors';
import { pickedPath, RESIDENCES, type ServerFields, type TopologyChoice } from './topology';

export interface ResidenceChoiceProps {
  value: TopologyChoice;
  onChange: (choice: TopologyChoice) => void;
  disabled?: boolean;
  pickToken?: (title: string, extensions: string[]) => Promise<unknown>;
}

export function ResidenceChoice({ value, onChange, disabled = false, pickToken = pickFilePath }: ResidenceChoiceProps) {
  const [error, setError] = useState<string | null>(null);
  const setServer = (field: keyof ServerFields, text: string) => onChange({ ...value, server: { ...value.server, [field]: text } });
  const browse = async (field: 'tokenPath' | 'clientTokenPath', title: string) => {
    setError(null);
    try {
      const path = pickedPath(await pickToken(title, []));
      if (path !== null) setServer(field, path);
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  return (
    <>
      <ul className="topology-choices">
        {RESIDENCES.map((residence) => (
          <li key={residence}>
            <Radio
              name="topology-residence"
              label={translate(`topology.${residence}`)}
              checked={value.residence === residence}
              disabled={disabled}
              onChange={() => onChange({ ...value, residence })}
            />
          </li>
        ))}
      </ul>
      {value.residence === 'ombrisk' && (
        <div className="topology-server">
          <Text variant="caption">{translate('topology.serverIsGlobal')}</Text>
          <Field label={translate('topology.serverUrl')}>
            <Input value={value.server.url} disabled={disabled} onChange={(event) => setServer('url', event.target.value)} />
          </Field>
          <PathPicker
            label={translate('topology.tokenFile')}
            value={value.server.tokenPath}
            placeholder={translate('topology.noTokenYet')}
            browseLabel={translate('topology.pickToken')}
            disabled={disabled}
            onBrowse={() => void browse('tokenPath', translate('topology.pickToken'))}
          />
          <PathPicker
            label={translate('topology.clientTokenFile')}
            value={value.server.clientTokenPath}
            placeholder={translate('topology.noTokenYet')}
            browseLabel={translate('topology.pickClientToken')}
            disabled={disabled}
            onBrowse={() => void browse('clientTokenPath', translate('topology.pickClientToken'))}
          />
          {error && (
            <Alert tone="error" selectable>
              {error}
            </Alert>
          )}
        </div>
      )}
    </>
  );
}
