// Chooses between the drawn document and its text.
import { translate } from '../i18n/translate';
import { Segmented } from '../kit';

export type MarkdownViewMode = 'document' | 'text';

export interface MarkdownViewToggleProps {
  view: MarkdownViewMode;
  onChange: (view: MarkdownViewMode) => void;
}

export function MarkdownViewToggle({ view, onChange }: MarkdownViewToggleProps) {
  return (
    <Segmented<MarkdownViewMode>
      label={translate('markdown.view')}
      value={view}
      onChange={onChange}
      options={[
        { value: 'document', label: translate('markdown.viewDocument') },
        { value: 'text', label: translate('markdown.viewText') },
      ]}
    />
  );
}
