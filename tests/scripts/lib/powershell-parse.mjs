// node powershell-parse.mjs PARSER_DIR DIR: parses every PowerShell file
// below DIR (.ps1, .psm1, .psd1; UTF-8, or UTF-16 with a byte-order mark)
// with tree-sitter's PowerShell grammar and reports each error or missing
// node with its line and column. Exit status 0 when every file parses
// cleanly, 1 otherwise (also when there is no file at all).
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { pathToFileURL } from 'node:url';
import v8 from 'node:v8';

// The grammar's WebAssembly holds huge parse-table functions: the optimising
// compiler would spend minutes on them (and node waits for it at exit), the
// baseline compiler is enough for a few files.
v8.setFlagsFromString('--liftoff-only');

const [parserDir, dir] = process.argv.slice(2);
const runtime = join(parserDir, 'node_modules', 'web-tree-sitter', 'tree-sitter.js');
const grammar = join(parserDir, 'node_modules', 'tree-sitter-powershell', 'tree-sitter-powershell.wasm');
const { Parser, Language } = await import(pathToFileURL(runtime).href);

function decode(bytes) {
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return Buffer.from(bytes.subarray(2)).swap16().toString('utf16le');
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return bytes.subarray(2).toString('utf16le');
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return bytes.subarray(3).toString('utf8');
  return bytes.toString('utf8');
}

function powershellFiles(d) {
  const found = [];
  for (const entry of readdirSync(d, { withFileTypes: true })) {
    const p = join(d, entry.name);
    if (entry.isDirectory()) found.push(...powershellFiles(p));
    else if (/\.(ps1|psm1|psd1)$/i.test(entry.name)) found.push(p);
  }
  return found.sort();
}

// The outermost error and missing nodes below `node`.
function problems(node, out = []) {
  if (node.isError || node.isMissing) out.push(node);
  else if (node.hasError) for (const child of node.children) problems(child, out);
  return out;
}

await Parser.init();
const parser = new Parser();
parser.setLanguage(await Language.load(grammar));

const files = powershellFiles(dir);
if (files.length === 0) {
  console.error(`no PowerShell file below ${dir}`);
  process.exit(1);
}
let failed = 0;
for (const file of files) {
  const tree = parser.parse(decode(readFileSync(file)));
  const found = problems(tree.rootNode);
  const name = relative(dir, file);
  if (found.length === 0) {
    console.log(`ok ${name}`);
    continue;
  }
  failed++;
  for (const node of found) {
    const { row, column } = node.startPosition;
    const what = node.isMissing ? `missing ${node.type}` : `cannot parse ${JSON.stringify(node.text.slice(0, 60))}`;
    console.error(`${name}:${row + 1}:${column + 1}: ${what}`);
  }
}
process.exit(failed === 0 ? 0 : 1);
