import { act, render, screen } from '@testing-library/react';
import { createRef, forwardRef, useImperativeHandle } from 'react';
import { describe, expect, it } from 'vitest';
import { lazyComponent } from './lazyComponent';

interface Handle {
  restart(): string;
}

const Greeting = forwardRef<Handle, { name: string }>(function Greeting({ name }, ref) {
  useImperativeHandle(ref, () => ({ restart: () => `restarted ${name}` }), [name]);
  return <p>hello {name}</p>;
});

describe('lazyComponent', () => {
  it('renders nothing until the module arrives, then the component with its props and ref', async () => {
    let arrive: (component: typeof Greeting) => void = () => undefined;
    const Lazy = lazyComponent(() => new Promise<typeof Greeting>((resolve) => (arrive = resolve)));
    const ref = createRef<Handle>();
    const { container } = render(
      <div>
        <Lazy ref={ref} name="ana" />
        <span>beside it</span>
      </div>,
    );
    // Only the lazy part waits: what is beside it shows at once.
    expect(screen.getByText('beside it')).toBeInTheDocument();
    expect(container.querySelector('p')).toBeNull();
    await act(async () => arrive(Greeting));
    expect(await screen.findByText('hello ana')).toBeInTheDocument();
    expect(ref.current?.restart()).toBe('restarted ana');
  });
});
