// Reads a JSON list of cURL command lines on standard input and prints, for each, what
// curlconverter makes of it: method, full address, headers in order, cookies, body, credentials.
// Usage: node curlconverter_parse.mjs NODE_MODULES_DIR < commands.json
import { pathToFileURL } from 'node:url';
import { readFileSync } from 'node:fs';
import path from 'node:path';

const modules = process.argv[2];
const cc = await import(pathToFileURL(path.join(modules, 'curlconverter/dist/src/index.js')).href);
const commands = JSON.parse(readFileSync(0, 'utf8'));
const results = commands.map((command) => {
  try {
    const json = cc.toJsonObject(command);
    const har = JSON.parse(cc.toHarString(command)).log.entries[0].request;
    return {
      ok: true,
      method: har.method,
      url: json.raw_url,
      headers: har.headers.filter((h) => h.name.toLowerCase() !== 'cookie').map((h) => [h.name, h.value]),
      cookies: har.cookies.map((c) => `${c.name}=${c.value}`).join('; '),
      body: har.postData ? (har.postData.text ?? null) : '',
      auth: json.auth ? { username: json.auth.user, password: json.auth.password } : null,
      authType: json.auth_type ?? null,
    };
  } catch (error) {
    return { ok: false, error: String(error.message || error) };
  }
});
process.stdout.write(JSON.stringify(results));
