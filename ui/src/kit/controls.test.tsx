import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { Button } from './Button';
import { Alert } from './feedback';
import { PathPicker, SearchBox } from './forms';
import { Checkbox, Switch } from './inputs';
import { joinClasses } from './joinClasses';
import { Row, TreeRow } from './Row';
import { Segmented, steppedOption } from './Segmented';

describe('joinClasses', () => {
  it('drops falsy parts', () => {
    expect(joinClasses('mq-row', false, undefined, '', null, 'is-selected')).toBe('mq-row is-selected');
  });
});

describe('Button', () => {
  it('is disabled and marked while busy, and never submits its form by default', async () => {
    const onSubmit = vi.fn((event: Event) => event.preventDefault());
    render(
      <form onSubmit={(event) => onSubmit(event.nativeEvent)}>
        <Button>plain</Button>
        <Button busy>busy</Button>
      </form>,
    );
    expect(screen.getByRole('button', { name: 'busy' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'busy' })).toHaveAttribute('aria-busy', 'true');
    expect(screen.getByRole('button', { name: 'plain' })).not.toHaveAttribute('aria-busy');
    await userEvent.click(screen.getByRole('button', { name: 'plain' }));
    expect(onSubmit).not.toHaveBeenCalled();
  });
});

describe('Checkbox and Switch', () => {
  it('wraps a checkbox in a label even for an empty label, not for an absent one', () => {
    const { container } = render(
      <>
        <Checkbox label="" />
        <Checkbox />
      </>,
    );
    expect(container.querySelectorAll('label.mq-check')).toHaveLength(1);
    expect(container.querySelectorAll('input.mq-check-input')).toHaveLength(2);
  });

  it('reports the opposite state and keeps none of its own', async () => {
    const onChange = vi.fn();
    render(<Switch checked label="Dark" onChange={onChange} />);
    const control = screen.getByRole('switch', { name: 'Dark' });
    await userEvent.click(control);
    expect(onChange).toHaveBeenCalledWith(false);
    expect(control).toHaveAttribute('aria-checked', 'true');
  });
});

describe('Alert', () => {
  it.each([
    ['info', 'status'],
    ['warning', 'status'],
    ['error', 'alert'],
    ['severe', 'alert'],
  ] as const)('of tone %s is announced as %s', (tone, role) => {
    render(<Alert tone={tone}>text</Alert>);
    expect(screen.getByRole(role)).toHaveClass(`mq-alert--${tone}`);
  });

  it('is silent when not live', () => {
    render(<Alert tone="error" live={false}>text</Alert>);
    expect(screen.getByText('text')).not.toHaveAttribute('role');
  });
});

describe('Segmented', () => {
  const options = [
    { value: 'a', label: 'A' },
    { value: 'b', label: 'B', disabled: true },
    { value: 'c', label: 'C' },
  ];

  it.each([
    ['a', 1, 'c'],
    ['c', 1, 'a'],
    ['a', -1, 'c'],
    ['c', -1, 'a'],
    ['none', 1, 'a'],
  ])('from %s by %i goes to %s, skipping the disabled option', (from, step, to) => {
    expect(steppedOption(options, from, step)).toBe(to);
  });

  it('chooses with the arrows, keeps only the chosen option in the tab order', () => {
    const onChange = vi.fn();
    render(<Segmented options={options} value="a" onChange={onChange} label="scope" />);
    const a = screen.getByRole('radio', { name: 'A' });
    expect(a).toHaveAttribute('tabindex', '0');
    expect(screen.getByRole('radio', { name: 'C' })).toHaveAttribute('tabindex', '-1');
    expect(fireEvent.keyDown(a, { key: 'ArrowDown' })).toBe(false);
    expect(onChange).toHaveBeenCalledWith('c');
    fireEvent.keyDown(a, { key: 'Enter' });
    expect(onChange).toHaveBeenCalledTimes(1);
  });
});

describe('PathPicker and SearchBox', () => {
  it('shows the placeholder as an empty path with an empty title', () => {
    render(<PathPicker placeholder="no folder chosen" browseLabel="pick a folder…" onBrowse={() => undefined} label="Root" />);
    const path = screen.getByText('no folder chosen');
    expect(path).toHaveClass('is-empty');
    expect(path).toHaveAttribute('title', '');
    expect(screen.getByRole('group', { name: 'Root' })).toBeInTheDocument();
  });

  it('offers a clear button only while there is text, which reports the empty text', async () => {
    const onChange = vi.fn();
    const { rerender } = render(<SearchBox value="" onChange={onChange} label="Search" clearLabel="Clear" />);
    expect(screen.queryByRole('button', { name: 'Clear' })).toBeNull();
    rerender(<SearchBox value="abc" onChange={onChange} label="Search" clearLabel="Clear" />);
    await userEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(onChange).toHaveBeenCalledWith('');
  });

  it("hides the native search field's own clear button, so that only the kit's shows", () => {
    const style = document.createElement('style');
    style.textContent = readFileSync(join(__dirname, '../styles/kit-controls.css'), 'utf8');
    document.head.appendChild(style);
    const rules = [...(style.sheet?.cssRules ?? [])].filter(
      (rule): rule is CSSStyleRule => rule instanceof CSSStyleRule && rule.selectorText.includes('::-webkit-search-cancel-button'),
    );
    style.remove();
    expect(rules.map((rule) => [rule.selectorText, rule.style.display])).toEqual([
      ['.mq-search-input::-webkit-search-cancel-button', 'none'],
    ]);
  });
});

describe('Row and TreeRow', () => {
  it('puts content given below on its own line', () => {
    const { container } = render(
      <>
        <Row below="second">first</Row>
        <Row below={false}>plain</Row>
      </>,
    );
    const [stacked, plain] = Array.from(container.querySelectorAll('.mq-row'));
    expect(stacked).toHaveClass('mq-row--stacked');
    expect(stacked?.querySelector('.mq-row-below')).toHaveTextContent('second');
    expect(plain).not.toHaveClass('mq-row--stacked');
  });

  it('indents by level unless the caller sets its own padding, and hides selection when not selectable', () => {
    render(
      <>
        <TreeRow level={3} label="deep" />
        <TreeRow level={3} label="own" style={{ paddingLeft: 4 }} selectable={false} selected />
      </>,
    );
    const [deep, own] = screen.getAllByRole('treeitem');
    expect(deep?.style.paddingLeft).toBe('calc(var(--mq-tree-indent, var(--mq-space-5)) * 2)');
    expect(deep).toHaveAttribute('aria-selected', 'false');
    expect(own?.style.paddingLeft).toBe('4px');
    expect(own).not.toHaveAttribute('aria-selected');
  });

  it('toggles from the twisty without focusing or selecting the row', async () => {
    const onToggle = vi.fn();
    const onClick = vi.fn();
    render(<TreeRow level={1} label="proj" expandable expanded onToggle={onToggle} toggleLabel="expand" onClick={onClick} tabIndex={0} />);
    const twisty = screen.getByRole('button', { name: 'expand' });
    expect(fireEvent.pointerDown(twisty)).toBe(false);
    await userEvent.click(twisty);
    expect(onToggle).toHaveBeenCalledOnce();
    expect(onClick).not.toHaveBeenCalled();
    expect(screen.getByRole('treeitem')).not.toHaveFocus();
    expect(screen.getByRole('treeitem')).toHaveAttribute('aria-expanded', 'true');
  });
});
