import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../i18n/translate';
import { FloatingWindow } from '../kit';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { OriginTaskButton } from './OriginTaskButton';

beforeEach(() => {
  installFakeBridge().answer('profiles_list', []);
});
afterEach(() => removeFakeBridge());

describe('the origin task button in the pending tasks window', () => {
  it('opens the Add task dialog over the page, not inside the window’s scrolling body', async () => {
    render(
      <FloatingWindow id="pendingTasks" title="Pending tasks of Architect Ledger" onClose={vi.fn()}>
        <OriginTaskButton why={translate('pendingDevelopment.whyNoOriginTask')} remedy={{ developmentId: 'd1', name: 'Ledger', project: '/p/theta' }} />
      </FloatingWindow>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Create origin task…' }));
    await act(async () => undefined);
    const dialog = screen.getByRole('dialog', { name: 'Add task' });
    expect(dialog.closest('.floating-window')).toBeNull();
    expect(dialog.parentElement?.parentElement).toBe(document.body);
    expect(screen.getByRole('textbox', { name: 'Task title' })).toHaveValue('Ledger');
    // The window behind waits while the dialog is open.
    expect(screen.getByRole('dialog', { name: 'Pending tasks of Architect Ledger', hidden: true }).closest('[inert]')).not.toBeNull();
  });
});
