// The theme choice: one button per theme, the current one pressed.
import { Button, Fieldset } from '../kit';
import { translate } from '../i18n/translate';
import { resolveTheme, THEMES, withTheme, type ViewRecord } from './model';

export function ThemeSection({ view, onChange }: { view: ViewRecord; onChange: (view: ViewRecord) => void }) {
  const current = resolveTheme(view.theme);
  return (
    <Fieldset className="view-scope" legend={translate('view.theme.title')}>
      <p>{translate('view.theme.hint')}</p>
      <div className="view-theme">
        {THEMES.map((theme) => (
          <Button
            key={theme}
            aria-pressed={theme === current}
            onClick={() => {
              if (theme !== current) onChange(withTheme(view, theme));
            }}
          >
            {translate(`view.theme.${theme}`)}
          </Button>
        ))}
      </div>
    </Fieldset>
  );
}
