// The bottom panel's log tab: the application's diagnostics log, by day, a page at a time.
import { Alert, Button, EmptyText, Field, PanelHeader, SearchBox, Select } from '../kit';
import { translate } from '../i18n/translate';
import { useLogViewer } from './useLogViewer';

export function LogViewer({ fontFamily, fontSize }: { fontFamily: string; fontSize: number }) {
  const log = useLogViewer();
  const { page } = log;
  const selected = log.day ?? log.days[0] ?? '';
  return (
    <div className="log-viewer">
      <PanelHeader
        className="log-bar"
        title={translate('log.ofTheApplication')}
        actions={
          <>
            <Field className="log-day" label={translate('log.day')}>
              <Select value={selected} onChange={(event) => log.chooseDay(event.target.value)}>
                {log.days.map((day) => (
                  <option key={day} value={day}>
                    {day}
                  </option>
                ))}
              </Select>
            </Field>
            <SearchBox
              className="log-search"
              value={log.filter}
              onChange={log.setFilter}
              label={translate('log.search')}
              placeholder={translate('log.search')}
              clearLabel={translate('files.clearSearch')}
            />
            <Button size="sm" icon="restart" onClick={log.refresh}>
              {translate('log.refresh')}
            </Button>
          </>
        }
      />
      {log.error !== null && (
        <Alert tone="error" selectable>
          {translate('log.failed', { reason: log.error })}
        </Alert>
      )}
      {page?.missing ? (
        <EmptyText>{translate('log.missing')}</EmptyText>
      ) : (
        page && (
          <>
            <p className="log-position mq-caption">
              {translate('log.position', { from: page.offset + 1, to: page.offset + page.lines.length, total: page.total })}
            </p>
            {page.offset > 0 && (
              <Button size="sm" variant="link" icon="chevron" className="log-earlier" onClick={log.earlier}>
                {translate('log.earlier')}
              </Button>
            )}
            <pre className="log-lines" style={{ fontFamily, fontSize: `${fontSize}px` }}>
              {page.lines.map((line, index) => (
                <span
                  key={page.offset + index}
                  className="log-line"
                  data-hit={log.filter !== '' && line.includes(log.filter) ? '' : undefined}
                >
                  {line}
                  {'\n'}
                </span>
              ))}
            </pre>
          </>
        )
      )}
    </div>
  );
}
