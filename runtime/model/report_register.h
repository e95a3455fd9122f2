// The register procedure of the report layout and data components: palette
// group, script modules, property levels and descriptions.
#pragma once

namespace zefa {

void ReportComponentsRegister();
void InitZFCsDataUnit();

}  // namespace zefa
