// Output names of the shipped fonts. The two "Charlie" families are served from open fonts
// (Inter and Inter Tight); their files carry the family names the stylesheet declares.
const FONT_NAMES: Readonly<Record<string, string>> = {
  'inter-latin-400-normal.woff2': 'CharlieText-Regular',
  'inter-latin-700-normal.woff2': 'CharlieText-700',
  'inter-tight-latin-400-normal.woff2': 'CharlieDisplay-Regular',
  'inter-tight-latin-700-normal.woff2': 'CharlieDisplay-700',
  'ibm-plex-mono-latin-400-normal.woff2': 'ibm-plex-mono-400',
  'ibm-plex-mono-latin-500-normal.woff2': 'ibm-plex-mono-500',
};

/** The output pattern of a font asset, or undefined for any other file. */
export function fontFileName(sourceName: string): string | undefined {
  const base = sourceName.split('/').pop() ?? '';
  const name = FONT_NAMES[base];
  return name === undefined ? undefined : `assets/${name}-[hash].woff2`;
}
