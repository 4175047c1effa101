import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { RailNameEditor } from './RailNameEditor';

function editor(mode: 'rename' | 'new') {
  const onCommit = vi.fn();
  const onCancel = vi.fn();
  render(<RailNameEditor mode={mode} initial="Old" label="name" onCommit={onCommit} onCancel={onCancel} />);
  return { input: screen.getByRole('textbox', { name: 'name' }), onCommit, onCancel };
}

describe('RailNameEditor', () => {
  it.each([
    ['rename to the same name', 'rename', 'Old', 'Enter', null],
    ['rename to blanks', 'rename', '   ', 'Enter', null],
    ['rename, trimmed', 'rename', '  New  ', 'Enter', 'New'],
    ['rename left by blur commits', 'rename', 'New', 'blur', 'New'],
    ['a copy left by blur cancels', 'new', 'Copy', 'blur', null],
    ['escape cancels', 'new', 'Copy', 'Escape', null],
    ['a copy may keep the proposed name', 'new', 'Old', 'Enter', 'Old'],
  ] as const)('%s', (_, mode, typed, how, committed) => {
    const { input, onCommit, onCancel } = editor(mode);
    expect(input).toHaveFocus();
    fireEvent.change(input, { target: { value: typed } });
    if (how === 'blur') fireEvent.blur(input);
    else fireEvent.keyDown(input, { key: how });
    fireEvent.blur(input);
    if (committed === null) {
      expect(onCommit).not.toHaveBeenCalled();
      expect(onCancel).toHaveBeenCalledTimes(1);
    } else {
      expect(onCommit).toHaveBeenCalledWith(committed);
      expect(onCommit).toHaveBeenCalledTimes(1);
    }
  });
});
