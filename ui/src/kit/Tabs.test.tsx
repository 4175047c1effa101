import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { Table } from './Table';
import { ButtonTabs, Tabs, type TabItem } from './Tabs';

function tabItems(selected: string, extra: Partial<TabItem> = {}) {
  const onSelect = vi.fn();
  const onClose = vi.fn();
  const items = ['log', 'output', 'runs'].map((id) => ({
    id,
    label: id,
    selected: id === selected,
    onSelect: () => onSelect(id),
    ...extra,
  }));
  return { items, onSelect, onClose };
}

describe('Tabs', () => {
  it.each([
    ['ArrowRight', 'runs', 'log'],
    ['ArrowLeft', 'log', 'runs'],
    ['Home', 'output', 'log'],
    ['End', 'log', 'runs'],
  ])('with roving, %s from %s selects and focuses %s', (key, from, to) => {
    const { items, onSelect } = tabItems(from);
    render(<Tabs items={items} roving label="panel" />);
    fireEvent.keyDown(screen.getByRole('tab', { name: from }), { key });
    expect(onSelect).toHaveBeenCalledWith(to);
    expect(screen.getByRole('tab', { name: to })).toHaveFocus();
  });

  it('ignores arrows without roving but selects on Enter and Space', () => {
    const { items, onSelect } = tabItems('log');
    render(<Tabs items={items} />);
    const log = screen.getByRole('tab', { name: 'log' });
    fireEvent.keyDown(log, { key: 'ArrowRight' });
    expect(onSelect).not.toHaveBeenCalled();
    expect(fireEvent.keyDown(log, { key: ' ' })).toBe(false);
    fireEvent.keyDown(log, { key: 'Enter' });
    expect(onSelect).toHaveBeenCalledTimes(2);
    expect(log).toHaveAttribute('tabindex', '0');
    expect(screen.getByRole('tab', { name: 'runs' })).toHaveAttribute('tabindex', '-1');
  });

  it('closes a tab with Delete or its mark without selecting it', () => {
    const onSelect = vi.fn();
    const onClose = vi.fn();
    render(
      <Tabs
        closeAs="mark"
        items={[
          { id: 'a', label: 'a', onSelect, onClose, closeLabel: 'close a' },
          { id: 'b', label: 'b', onSelect },
        ]}
      />,
    );
    const a = screen.getByRole('tab', { name: /a/ });
    expect(a).toHaveAttribute('aria-keyshortcuts', 'Delete');
    fireEvent.keyDown(a, { key: 'Delete' });
    fireEvent.click(screen.getByTitle('close a'));
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(onSelect).not.toHaveBeenCalled();
    expect(fireEvent.keyDown(screen.getByRole('tab', { name: 'b' }), { key: 'Delete' })).toBe(true);
  });

  it('shows a count badge only above zero', () => {
    render(<Tabs items={[{ id: 'a', label: 'A', count: 0 }, { id: 'b', label: 'B', count: 3 }]} />);
    expect(document.querySelectorAll('.mq-tab-count')).toHaveLength(1);
    expect(screen.getByText('3')).toHaveClass('mq-badge', 'mq-tab-count');
  });
});

describe('ButtonTabs', () => {
  it('renders a plain tab as one button and a closable one as a span with two buttons', async () => {
    const onClose = vi.fn();
    const onSelect = vi.fn();
    render(
      <ButtonTabs
        items={[
          { id: 'plain', label: 'Plain', selected: true },
          { id: 'file', label: 'File', onSelect, onClose, closeLabel: 'close File' },
        ]}
      />,
    );
    const plain = screen.getByRole('button', { name: 'Plain' });
    expect(plain).toHaveClass('mq-tab', 'is-selected');
    const file = screen.getByRole('button', { name: 'File' });
    expect(file.className).toBe('');
    expect(file.parentElement?.tagName).toBe('SPAN');
    expect(file.parentElement).toHaveClass('mq-tab');
    await userEvent.click(screen.getByRole('button', { name: 'close File' }));
    expect(onClose).toHaveBeenCalledOnce();
    expect(onSelect).not.toHaveBeenCalled();
  });
});

describe('Table', () => {
  it('runs a row with Enter or Space only when the row itself has the focus', () => {
    const onClick = vi.fn();
    render(
      <Table
        head={['Name', 'State']}
        rowHeader
        rows={[{ key: 'r', cells: ['one', <button key="b" type="button">act</button>], onClick }]}
      />,
    );
    const row = screen.getAllByRole('row')[1] as HTMLElement;
    expect(row).toHaveAttribute('tabindex', '0');
    expect(screen.getByRole('rowheader', { name: 'one' })).toBeInTheDocument();
    expect(fireEvent.keyDown(row, { key: ' ' })).toBe(false);
    expect(onClick).toHaveBeenCalledWith();
    fireEvent.keyDown(screen.getByRole('button', { name: 'act' }), { key: ' ' });
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});
