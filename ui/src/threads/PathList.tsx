// The paths a failed change left on disk, under the words that say so; nothing without paths.
export function PathList({ heading, paths }: { heading: string; paths: readonly string[] }) {
  if (paths.length === 0) return null;
  return (
    <>
      <p>{heading}</p>
      <ul className="paths">
        {paths.map((path, index) => (
          <li key={`${index}:${path}`}>
            <code>{path}</code>
          </li>
        ))}
      </ul>
    </>
  );
}
