// Validates OpenTimelineIO files against a JSON Schema with ajv (installed by `npm ci` in tests/sdk).
// Usage: node check-otio.mjs <schema.json> <file.otio>...  Exit 0 valid, 1 invalid, 2 broken schema, 77 ajv missing.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(new URL("../../sdk/package.json", import.meta.url));
let Ajv;
try {
    Ajv = require("ajv");
} catch {
    process.exit(77);
}
const [schemaPath, ...files] = process.argv.slice(2);
const ajv = new (Ajv.default ?? Ajv)({ allErrors: true, strict: true });
let validate;
try {
    validate = ajv.compile(JSON.parse(readFileSync(schemaPath, "utf8")));
} catch (error) {
    console.error(`schema: ${error.message}`);
    process.exit(2);
}
let failed = false;
for (const file of files) {
    if (!validate(JSON.parse(readFileSync(file, "utf8")))) {
        failed = true;
        console.log(`${file}: ${ajv.errorsText(validate.errors, { separator: "\n  " })}`);
    }
}
process.exit(failed ? 1 : 0);
