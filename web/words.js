// Numbers and lists in the page's sentences.

export const count = (n) => n.toLocaleString('en-US');

// "a, b, c and 7 more": the first `most` of `items`.
export function someOf(items, most) {
  if (items.length <= most) return items.join(', ');
  return items.slice(0, most).join(', ') + ' and ' + count(items.length - most) + ' more';
}

// "1 folder", "3 folders".
export const folders = (n) => count(n) + (n === 1 ? ' folder' : ' folders');
