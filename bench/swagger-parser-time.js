// Times @apidevtools/swagger-parser's dereference of one description inside node (node's own
// start-up and module loading excluded) and prints the milliseconds and the peak resident size.
// Usage: node swagger-parser-time.js PEERS_NODE_MODULES FILE
'use strict';
const path = require('path');
const SwaggerParser = require(path.join(process.argv[2], '@apidevtools', 'swagger-parser'));

async function main() {
  const start = process.hrtime.bigint();
  await SwaggerParser.dereference(process.argv[3]);
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  process.stdout.write(JSON.stringify({ ms, maxRssKb: process.resourceUsage().maxRSS }));
}

main().catch((error) => {
  process.stderr.write(String(error && error.message ? error.message : error) + '\n');
  process.exit(1);
});
