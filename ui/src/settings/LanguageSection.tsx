// The language choice and where language packs are dropped.
import { Button, Field, Fieldset, Select } from '../kit';
import { translate } from '../i18n/translate';
import type { Languages } from '../i18n/useLanguages';

// Where packs go, as a fixed text: no command answers the folder the native side resolves.
const LANGUAGE_FOLDER = '~/.quillaret/languages';

export function LanguageSection({ languages }: { languages: Languages }) {
  return (
    <Fieldset className="view-scope" legend={translate('language.title')}>
      <p>{translate('language.hint')}</p>
      <Field label={translate('language.label')}>
        <Select
          aria-label={translate('language.label')}
          value={languages.chosen}
          onChange={(event) => {
            void languages.choose(event.target.value);
          }}
        >
          {languages.packs.map((pack) => (
            <option key={pack.id} value={pack.id} disabled={Boolean(pack.problem)}>
              {pack.problem ? translate('language.broken', { id: pack.id, problem: pack.problem }) : pack.name || pack.id}
            </option>
          ))}
        </Select>
      </Field>
      <p>
        {translate('language.dropThemHere')} <code>{LANGUAGE_FOLDER}</code>
      </p>
      <Button onClick={() => void languages.restoreDefaults()}>{translate('language.restore')}</Button>
    </Fieldset>
  );
}
