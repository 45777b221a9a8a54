// Prints, for each description file given, what @apidevtools/swagger-parser sees after dereferencing:
// the paths with operations in document order, and per operation the number of path, query and
// header parameters after merging the path-level ones, plus one per path placeholder that no path
// parameter names. Usage: node swagger-parser-counts.js PEERS_NODE_MODULES FILE...
'use strict';
const path = require('path');
const SwaggerParser = require(path.join(process.argv[2], '@apidevtools', 'swagger-parser'));

const methods = ['get', 'post', 'put', 'patch', 'delete', 'head', 'options'];
const styles = new Set(['path', 'query', 'header']);

function hasExternalRef(value, seen = new Set()) {
  if (!value || typeof value !== 'object' || seen.has(value)) return false;
  seen.add(value);
  if (typeof value.$ref === 'string' && !value.$ref.startsWith('#')) return true;
  return Object.values(value).some((v) => hasExternalRef(v, seen));
}

function readParams(list) {
  if (!Array.isArray(list)) return [];
  return list.filter((p) => p && typeof p === 'object' && typeof p.name === 'string' && styles.has(p.in));
}

function counts(api) {
  const result = [];
  const paths = api.paths && typeof api.paths === 'object' && !Array.isArray(api.paths) ? api.paths : {};
  for (const [name, item] of Object.entries(paths)) {
    if (!item || typeof item !== 'object' || Array.isArray(item)) continue;
    const pathParams = readParams(item.parameters);
    const operations = [];
    for (const method of methods) {
      const op = item[method];
      if (!op || typeof op !== 'object' || Array.isArray(op)) continue;
      const own = readParams(op.parameters);
      const merged = pathParams
        .filter((p) => !own.some((o) => o.name === p.name && o.in === p.in))
        .concat(own);
      let count = merged.length;
      const placeholders = [...name.matchAll(/\{([^{}]+)\}/g)].map((m) => m[1]);
      const named = new Set(merged.filter((p) => p.in === 'path').map((p) => p.name));
      for (const placeholder of placeholders) {
        if (!named.has(placeholder)) {
          named.add(placeholder);
          count += 1;
        }
      }
      operations.push({ method: method.toUpperCase(), parameters: count });
    }
    if (operations.length) result.push({ path: name, operations });
  }
  return result;
}

async function main() {
  const out = {};
  for (const file of process.argv.slice(3)) {
    try {
      const raw = await SwaggerParser.parse(file);
      const external = hasExternalRef(raw);
      const api = await SwaggerParser.dereference(file);
      out[file] = { external, paths: counts(api) };
    } catch (error) {
      out[file] = { error: String(error && error.message ? error.message : error).split('\n')[0] };
    }
  }
  process.stdout.write(JSON.stringify(out));
}

main();
