import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { TaskPanel } from './TaskPanel';
import type { Task } from './types';

beforeEach(() => {
  installFakeBridge().answer('profiles_list', []);
});
afterEach(() => removeFakeBridge());

// A task as the task commands answer it.
const task: Task = { id: '4', text: 'Write the guide', description: '', done: false, state: 'pending', by: 'user', at: '2026-03-01T10:00:00Z' };

function renderPanel(onAdd = vi.fn(() => Promise.resolve()), vars?: Record<string, string>) {
  render(
    <TaskPanel
      tasks={[task]}
      vars={vars}
      loading={false}
      error={null}
      hidden={false}
      onAdd={onAdd}
      onSetDone={vi.fn()}
      onSetState={vi.fn()}
      onEdit={vi.fn(() => Promise.resolve())}
      onDrop={vi.fn(() => Promise.resolve())}
    />,
  );
}

describe('the task panel', () => {
  it.each([
    ['a new task', 'add task', ''],
    ['an edited task', 'Edit Write the guide', 'Write the guide'],
  ])('opens the editor of %s with the focus in its title', async (_name, button, value) => {
    renderPanel();
    fireEvent.click(screen.getByRole('button', { name: button }));
    await act(async () => undefined);
    const title = screen.getByRole('textbox', { name: 'Task title' });
    expect(title).toHaveFocus();
    expect(title).toHaveValue(value);
  });

  it('draws its editor over the whole page, in the task typography the panel has', async () => {
    renderPanel(undefined, { '--mq-font-sans': 'Serif Test' });
    fireEvent.click(screen.getByRole('button', { name: 'add task' }));
    await act(async () => undefined);
    const dialog = screen.getByRole('dialog', { name: 'Add task' });
    expect(dialog.closest('.tasks-tab')).toBeNull();
    expect(dialog.style.getPropertyValue('--mq-font-sans')).toBe('Serif Test');
  });

  it('takes what the user types at once as the new task’s title', async () => {
    const onAdd = vi.fn(() => Promise.resolve());
    renderPanel(onAdd);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'add task' }));
    await user.keyboard('Fix the login{Enter}');
    expect(onAdd).toHaveBeenCalledWith('Fix the login', '', undefined);
  });
});
