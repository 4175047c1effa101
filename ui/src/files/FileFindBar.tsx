// The editor's find bar: the text to find, the find button and the not-found note.
import { translate } from '../i18n/translate';
import { Button, SearchBox, Text } from '../kit';

export interface FileFindBarProps {
  needle: string;
  missing: boolean;
  onNeedle: (text: string) => void;
  onFind: () => void;
}

export function FileFindBar({ needle, missing, onNeedle, onFind }: FileFindBarProps) {
  return (
    <div className="file-find">
      <SearchBox
        className="file-find-field"
        placeholder={translate('file.findPlaceholder')}
        label={translate('file.findLabel')}
        clearLabel={translate('files.clearSearch')}
        value={needle}
        onChange={onNeedle}
        onKeyDown={(event) => {
          if (event.key !== 'Enter') return;
          event.preventDefault();
          onFind();
        }}
      />
      <Button variant="ghost" size="sm" onClick={onFind}>
        {translate('file.find')}
      </Button>
      {missing && <Text variant="caption">{translate('file.findMissing')}</Text>}
    </div>
  );
}
