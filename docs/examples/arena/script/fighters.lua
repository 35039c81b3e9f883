-- The hero, three enemy kinds and the potion, built from command lists
-- (libcommands) on machines (libmachine).
local Z = ...
local ai, commands, commands2, machine = Z.ai, Z.commands, Z.commands2, Z.machine
local F = {}

-- The demo figures' animations (the guide's "Animations by index").
local STAND, RUN, ATTACK, HIT, DOWN, SPECIAL, TALK, LIE = 0, 1, 2, 3, 4, 5, 6, 7
local V, ONE = commands.createVector, commands.createFraction(1, 1)

local function list(items)
    local l = commands.createCommandList()
    for _, c in ipairs(items) do commands.addToCommandList(l, c) end
    return l
end

-- An animation command table: slot i runs the commands of slots[i].
local function slotsOf(slots)
    local t = commands.createAnimationCommandTable(8)
    for i, items in pairs(slots) do commands.setCommandToAnimationTable(t, i, list(items)) end
    return t
end

-- Runs `command` `frames` into the animation of the slot it is in.
local function at(frames, command)
    local t = commands.createTimeEventProvider()
    commands.addTimeEventListener(t, frames, command)
    return t
end

-- A blow: an invisible sphere of `radius`, `range` ahead of the striker
-- (0: around it), for `life` frames. It is launched as the striker's child,
-- so the striker's group decides whom it hits and its status the damage.
local function blow(hit, radius, range, life, ratio, push)
    local result = commands.createAttackResult(hit, 3, 0, push, commands.createFraction(ratio, 1))
    local pool = commands.createLuaPool(function()
        local node = machine.createCollisionMachine()
        machine.setCommandToMachine(node, list {
            commands2.createSimplePosition(radius), commands.setAttackParameter(result),
            commands2.sphereAttack(), commands2.createSimpleLife(life) })
        return node
    end)
    return commands2.createAnimatorLauncherWithDynamicPosition(
        commands2.createWarpYorpPosition(math.pi / 2, range), pool, true)
end

-- Body, clock and figure; standing and running after the aim point, with
-- `moves` (button changers) in both.
local function fighter(m, figure, width, height, speed, moves)
    local skin = commands.createSkinMesh("chara/" .. figure .. "/" .. figure .. ".arm",
                                         "chara/" .. figure .. "/" .. figure .. ".qdm")
    local stand = { commands.goTowardCursor(speed, 1.5), commands.changeAnimationIfVelocity(false, 1.0, RUN, 0) }
    local run = { commands.goTowardCursor(speed, 1.5), commands.changeAnimationIfVelocity(true, 0.5, STAND, 0) }
    for _, c in ipairs(moves) do table.insert(stand, c) table.insert(run, c) end
    return {
        commands.createCharacterController(width, height, m),
        commands.recordPreviousPosition(),      -- before the motions: what the velocity changers read
        commands.createTimer(STAND),
        commands.createStandardTimerUpdater(),
        skin,
        commands.addZRotation(skin),
    }, { [STAND] = stand, [RUN] = run,
         [HIT] = { commands.brake(1), commands.connectAnimation(STAND, 0) } }
end

-- game: hit (factory), input (node), drink(hero), onDown(hero).
function F.hero(game)
    local status = machine.createCharacterStatus(12, 0, ONE, 100, 100, 2, ONE, { critical = 2 })
    local hero = machine.createPlayerMachine(status, "hero", 1, HIT, DOWN, {})
    local items, slots = fighter(hero, "hero", 0.6, 1.8, 6, {
        commands.changeAnimationIfButtonPushed(ATTACK, 0, 0),
        commands.changeAnimationIfButtonPushed(SPECIAL, 0, 1),
        commands.changeAnimationIfButtonPushed(TALK, 0, 3) })
    -- Left button: a sword swing whose trail is its hit box (bone 7 carries the blade).
    slots[ATTACK] = { commands.lookatCursor(), commands.brake(2),
        commands.createPlaySoundCommand("se/slash.wav", V(0, 0, 0)),
        commands.createSwordTrajectory("effect/trail.png", 2,
            commands.createSwordTrajectoryLocation(7, V(0.28, 0.14, -0.05), V(0.28, 0.95, -0.05)),
            commands.createSwordTrajectoryPeriod(16, 12), commands.createSwordTrajectoryCollision(0.2, 0),
            commands.createAttackResult(game.hit, 3, 0, 4, ONE)),
        commands.connectAnimation(STAND, 0) }
    -- Right button: the whirlwind, a blow all round at twice the strength.
    slots[SPECIAL] = { commands.brake(2), at(6, blow(game.hit, 2.6, 0, 8, 2, 8)),
                       commands.connectAnimation(STAND, 0) }
    -- H: drink a potion.
    slots[TALK] = { commands.brake(2), commands.createLuaCallbackCommand(game.drink),
                    commands.connectAnimation(STAND, 0) }
    -- Knocked out: lie still and tell the arena.
    slots[DOWN] = { commands.brake(2), commands.connectAnimation(LIE, 0),
                    commands.createLuaCallbackCommand(game.onDown) }
    -- The input's cursor draws its dotted line from her, not from the origin.
    for _, c in ipairs { commands.attachInput(game.input), commands.sendPlayerPositionToCursor(game.input),
                         commands.pickItem(), commands2.playVoice(), slotsOf(slots) } do
        table.insert(items, c)
    end
    machine.setCommandToMachine(hero, list(items))
    commands.addChild(hero, commands.createLifeBarAnimator())
    commands.addChild(hero, commands.createFirstAidKitAnimator(function() return game.potions end))
    return hero
end

F.kinds = {
    imp = { figure = "imp", width = 0.6, height = 1.35, attack = 6, life = 20, resist = 0, armor = 0,
            speed = 5, reach = 1.6, score = 10 },
    golem = { figure = "golem", width = 1.2, height = 2.34, attack = 14, life = 70, resist = 4, armor = 25,
              speed = 2.5, reach = 2.2, score = 30 },
    shaman = { figure = "elder", width = 0.6, height = 1.71, attack = 9, life = 30, resist = 0, armor = 0,
               speed = 3, reach = 1.5, far = 12, score = 20 },
}

-- The shaman's bolt: flies straight ahead until it hits or 40 frames pass.
local function bolt(hit)
    local result = commands.createAttackResult(hit, 2, 0, 3, ONE)
    local pool = commands.createLuaPool(function()
        local node = machine.createCollisionMachine()
        local shape = commands.renderDL(commands.loadDL("effect/marker.qdm"))
        machine.setCommandToMachine(node, list {
            commands2.createSimpleTransform(0.4), shape, commands.addZRotation(shape),
            commands.setAttackParameter(result), commands2.sphereAttack(), commands.moveForward(0.35),
            commands.terminateOnCollision(), commands2.createSimpleLife(40) })
        return node
    end)
    return commands2.createAnimatorLauncherWithDynamicPosition(
        commands2.createWarpYorpPosition(math.pi / 2, 0.8), pool, true)
end

-- game: hit (factory), onKO(node, kind).
function F.enemy(game, name, id)
    local k = F.kinds[name]
    local status = machine.createCharacterStatus(k.attack, 0, ONE, k.life, k.life, k.resist, ONE, {})
    local e = machine.createNamedCollisionMachine(status, name, id, HIT, DOWN, {})
    if k.armor > 0 then machine.setArmor(e, k.armor) end
    local moves = { commands.changeAnimationIfButtonPushed(ATTACK, 0, 0) }
    if k.far then table.insert(moves, commands.changeAnimationIfButtonPushed(SPECIAL, 0, 1)) end
    local items, slots = fighter(e, k.figure, k.width, k.height, k.speed, moves)
    slots[ATTACK] = { commands.lookatCursor(), commands.brake(2),
                      at(8, blow(game.hit, k.width * 0.8, k.reach * 0.7, 6, 1, 3)),
                      commands.connectAnimation(STAND, 0) }
    if k.far then
        slots[SPECIAL] = { commands.lookatCursor(), commands.brake(2), at(10, bolt(game.hit)),
                           commands.connectAnimation(STAND, 0) }
    end
    -- Knocked out: count it once, lie a second, then leave the field.
    slots[DOWN] = { commands.brake(2), commands.connectAnimation(LIE, 0),
                    commands.createLuaCallbackCommand(function(node) game.onKO(node, k) end) }
    slots[LIE] = { commands.terminateAfterTime(30) }
    -- The AI presses attack within `reach`, special within `far`.
    table.insert(items, commands.attachInput(ai.createEnemyAI(k.reach, k.far or 0, false)))
    table.insert(items, slotsOf(slots))
    machine.setCommandToMachine(e, list(items))
    return e
end

-- A potion lying in the field, taken by pointing at it.
function F.potion(game)
    local p = machine.createMachine()
    machine.setCommandToMachine(p, list {
        commands2.createSimplePosition(0.5),
        commands.addZRotationToItem(commands.createDLMesh("item/potion/potion.qdm")),
        commands.itemDropMotion(game.pick, game.pick, function(picker)
            game.potions = game.potions + 1
            return false                      -- taken
        end) })
    return p
end

return F
