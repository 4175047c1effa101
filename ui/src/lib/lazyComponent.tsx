// Components that the first screen does not show are loaded on their first render, so the page's
// entry script stays small and the window answers sooner after it starts.
import { Suspense, forwardRef, lazy, type ComponentType, type ForwardedRef } from 'react';

/**
 * A stand-in for the component that `load` resolves to: it renders nothing until the module has
 * arrived, then the component itself, with the same props and ref.
 */
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- any props, as the loaded component declares them
export function lazyComponent<C extends ComponentType<any>>(load: () => Promise<C>): C {
  // Typed loosely inside: the stand-in hands on whatever props and ref it was given.
  const Loaded = lazy(async () => ({ default: await load() })) as unknown as ComponentType<{ ref: ForwardedRef<unknown> }>;
  const Stand = forwardRef((props: object, ref: ForwardedRef<unknown>) => (
    <Suspense fallback={null}>
      <Loaded {...props} ref={ref} />
    </Suspense>
  ));
  return Stand as unknown as C;
}
