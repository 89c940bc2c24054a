// Runs Khronos' glTF validator on each file and prints one JSON line a file with the counts of
// errors, warnings, infos and hints and the messages:
//   node validate.mjs WEB_DIR FILE...   (WEB_DIR holds node_modules/gltf-validator)
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

const [webDir, ...files] = process.argv.slice(2);
const validator = createRequire(resolve(webDir) + '/')('gltf-validator');
const severity = ['error', 'warning', 'info', 'hint'];
for (const file of files) {
	const report = await validator.validateBytes(new Uint8Array(await readFile(file)), { maxIssues: 200 });
	const issues = report.issues;
	console.log(JSON.stringify({
		file,
		errors: issues.numErrors,
		warnings: issues.numWarnings,
		infos: issues.numInfos,
		hints: issues.numHints,
		messages: issues.messages.map((m) => `${severity[m.severity]} ${m.code}: ${m.message} ${m.pointer ?? ''}`),
	}));
}
