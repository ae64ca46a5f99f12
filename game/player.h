// The play of one level: the hero, its collisions, the actors, the camera, goals and pointer taps.
#pragma once

// Key codes of the stick.
constexpr double kKeyUp = 200, kKeyDown = 208, kKeyLeft = 203, kKeyRight = 205;
// Actor kinds.
constexpr double kActorDog = 2, kActorSmallCoin = 3, kActorLargeCoin = 4, kActorHeart = 5, kActorSucker = 6;

// Keys into hero velocity and jump.
void UpdatePlayer();
// The same from given stick states (1 held, 0 not); UpdatePlayer reads them from the keys.
void SteerHero(double up, double down, double left, double right);
// Velocity limits, the hero's move, dust, the actor under the hero and the camera.
void UpdateActors();
// UpdateActors' steps: the speed limits and the hero's move through the level layer (returns the
// vertical speed before the move), the dust of a landing or a bumped head, the camera.
double MoveHero();
void RaiseDust(double fall);
void FollowHero();
// Collision of a one-tile box moving by (vx, vy); returns the event code at its centre after half the step.
double MoveActor(double id, double& x, double& y, double& vx, double& vy);
// 1 when the last MoveActor stopped the vertical movement.
extern double gMoveHitY;
// Actor effects of the cell under the box centre; returns the actor kind.
double UpdateNpc(double id, double x, double y);
double GetAnimationFrame(double anim, double counter);
void DrawMapLayer(double id, double scrollX, double scrollY);
void CheckGoalEvents();
void UpdatePointerTaps();
