#pragma once

// The exact bytes the widget reads for the fixture.
const char kGolden[] =
    R"({"schemaVersion":2,"generatedAt":"2025-03-14T15:30:00.250","generatedAtMs":1741962600250,)"
    R"("timezoneOffsetMinutes":60,"rangeDays":14,"rangeStartMs":1741906800000,"rangeEndMs":1743116399999,)"
    R"("counts":{"today":2,"tomorrow":2},"events":[)"
    R"({"id":"102","title":"","category":"test","date":"2025-03-14T00:00:00.000","dateMs":1741906800000,"subjectId":null,"important":true,"scheduled":false,"done":true},)"
    R"({"id":"101","title":"Esercizi pag. 12","category":"homework","date":"2025-03-14T08:30:00.000","dateMs":1741937400000,"subjectId":"math","important":false,"scheduled":true,"done":false},)"
    R"({"id":"107","title":"Leggere","category":"homework","date":"2025-03-15T07:45:00.000","dateMs":1742021100000,"subjectId":"english","important":false,"scheduled":false,"done":true},)"
    R"({"id":"103","title":"Portare \"gessi\" è ok","category":"reminder","date":"2025-03-15T18:00:00.000","dateMs":1742058000000,"subjectId":"17","important":false,"scheduled":false,"done":false},)"
    R"({"id":"105","title":"Verifica","category":"test","date":"2025-03-17T09:00:00.000","dateMs":1742198400000,"subjectId":"history","important":true,"scheduled":true,"done":false}],)"
    R"("today":{"todo":[)"
    R"({"id":"101","title":"Esercizi pag. 12","category":"homework","date":"2025-03-14T08:30:00.000","dateMs":1741937400000,"subjectId":"math","important":false,"scheduled":true,"done":false}],)"
    R"("done":[)"
    R"({"id":"102","title":"","category":"test","date":"2025-03-14T00:00:00.000","dateMs":1741906800000,"subjectId":null,"important":true,"scheduled":false,"done":true}]},)"
    R"("tomorrow":{"todo":[)"
    R"({"id":"103","title":"Portare \"gessi\" è ok","category":"reminder","date":"2025-03-15T18:00:00.000","dateMs":1742058000000,"subjectId":"17","important":false,"scheduled":false,"done":false}],)"
    R"("done":[)"
    R"({"id":"107","title":"Leggere","category":"homework","date":"2025-03-15T07:45:00.000","dateMs":1742021100000,"subjectId":"english","important":false,"scheduled":false,"done":true}]}})";
