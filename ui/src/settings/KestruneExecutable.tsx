// The chain runner's executable: typed or picked, saved in the preferences.
import { Fieldset, PathPicker } from '../kit';
import { translate } from '../i18n/translate';
import { pickFilePath } from '../app/commands';
import { useKestruneExecutable } from './useKestruneExecutable';

export function KestruneExecutable() {
  const { path, missing, change } = useKestruneExecutable();
  const browse = () => {
    pickFilePath(translate('kestrune.pickTitle')).then(
      (answer) => {
        if (answer?.path) change(answer.path);
      },
      () => undefined,
    );
  };
  return (
    <Fieldset className="kestrune" legend={translate('kestrune.title')}>
      <p>{translate('kestrune.hint')}</p>
      <PathPicker
        value={path}
        onEdit={change}
        inputLabel={translate('kestrune.label')}
        browseLabel={translate('kestrune.pick')}
        onBrowse={browse}
      />
      {missing && <p role="status">{translate('kestrune.missing')}</p>}
    </Fieldset>
  );
}
