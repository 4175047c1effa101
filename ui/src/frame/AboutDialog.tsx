// Product name, description and version.
import { Button, Dialog, Text } from '../kit';
import { translate } from '../i18n/translate';

export function AboutDialog({ version, onClose }: { version?: string | null; onClose: () => void }) {
  return (
    <Dialog title={translate('about.title')} onClose={onClose}>
      <section className="about-dialog" aria-label={translate('about.region')}>
        <Text variant="h1" as="p">
          {translate('about.name')}
        </Text>
        <p>{translate('about.description')}</p>
        <p>{version ? translate('about.version', { version }) : translate('about.versionUnavailable')}</p>
        <div className="actions">
          <Button onClick={onClose}>{translate('common.close')}</Button>
        </div>
      </section>
    </Dialog>
  );
}
