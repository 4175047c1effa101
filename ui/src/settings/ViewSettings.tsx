// The view settings dialog's main content: type per scope, theme, and language.
import { Button, Field, Fieldset, Select } from '../kit';
import { translate } from '../i18n/translate';
import type { Languages } from '../i18n/useLanguages';
import { LanguageSection } from './LanguageSection';
import { familyLabel, isEmptyView, SCOPE_ORDER, SCOPES, withScope, type Scope, type ViewRecord } from './model';
import { ThemeSection } from './ThemeSection';

interface ScopeProps {
  scope: Scope;
  view: ViewRecord;
  onChange: (view: ViewRecord) => void;
}

function ScopeFieldset({ scope, view, onChange }: ScopeProps) {
  const spec = SCOPES[scope];
  const stored = view[scope];
  const inherited = spec.defaultFamily === null;
  const family = stored?.family ?? spec.defaultFamily ?? '';
  const size = stored?.size ?? spec.defaultSize ?? '';
  return (
    <Fieldset className="view-scope" legend={translate(`view.scope.${scope}.title`)}>
      <p>{translate(`view.scope.${scope}.hint`)}</p>
      <Field label={translate('view.family')}>
        <Select
          aria-label={translate('view.family')}
          value={family}
          onChange={(event) => onChange(withScope(view, scope, { family: event.target.value || undefined }))}
        >
          {inherited && <option value="">{translate('view.inherited')}</option>}
          {spec.families.map((entry) => (
            <option key={entry.id} value={entry.id}>
              {familyLabel(entry)}
            </option>
          ))}
        </Select>
      </Field>
      <Field label={translate('view.size')}>
        <Select
          aria-label={translate('view.size')}
          value={String(size)}
          onChange={(event) =>
            onChange(withScope(view, scope, { size: event.target.value === '' ? undefined : Number(event.target.value) }))
          }
        >
          {inherited && <option value="">{translate('view.inherited')}</option>}
          {spec.sizes.map((entry) => (
            <option key={entry} value={String(entry)}>
              {translate('view.sizeOption', { size: entry })}
            </option>
          ))}
        </Select>
      </Field>
    </Fieldset>
  );
}

export interface ViewSettingsProps {
  view: ViewRecord;
  onChange: (view: ViewRecord) => void;
  languages: Languages;
}

export function ViewSettings({ view, onChange, languages }: ViewSettingsProps) {
  return (
    <div className="view-settings">
      {SCOPE_ORDER.map((scope) => (
        <ScopeFieldset key={scope} scope={scope} view={view} onChange={onChange} />
      ))}
      <ThemeSection view={view} onChange={onChange} />
      <p>{translate('view.storedHere')}</p>
      <Button disabled={isEmptyView(view)} onClick={() => onChange({})}>
        {translate('view.resetAll')}
      </Button>
      <LanguageSection languages={languages} />
    </div>
  );
}
